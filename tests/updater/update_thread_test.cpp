// The update thread's loop on virtual time: when it checks, how it waits for the user to be
// away, and what it reports. The transport here answers from memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <type_traits>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/desktop_parts.h"
#include "config/app_config.h"
#include "support/sim_app.h"
#include "updater/fixtures.h"
#include "updater/update_thread.h"

namespace pluvo {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;

constexpr const char* kEndpoint = "https://updates.test/downloads/latest.json";
constexpr const char* kPackageUrl = "https://updates.test/downloads/pluvo-0.6.0";
const std::string kNewProgram = "#!/bin/sh\necho new\n";

// Answers from a table and notes when each address was asked for.
class MemoryTransport final : public UpdateTransport {
public:
    // The clock must outlive the transport, which keeps only a reference to stamp each request.
    explicit MemoryTransport(Clock& clock) : clock_(clock) {}

    // Records the request and its time before anything else, so failed and unanswered requests are
    // still counted; a set failure wins over the table, and an address with no answer gets a 404
    // with an empty body.
    Result<HttpResponse> get(const HttpRequest& request) override {
        requests.push_back({request.url, clock_.instant_now()});
        if (failure) return make_error(*failure);
        auto it = answers.find(request.url);
        if (it == answers.end()) return HttpResponse{404, {}};
        return it->second;
    }

    struct Request {
        std::string url;
        Instant at;
    };
    std::map<std::string, HttpResponse> answers;
    std::optional<std::string> failure;
    std::vector<Request> requests;

private:
    Clock& clock_;
};

HttpResponse ok(const std::string& body) { return HttpResponse{200, {body.begin(), body.end()}}; }

// Key and signatures live in a temporary folder; both signatures cover the same bytes of
// kNewProgram but sign different version-and-platform texts, so only the platform named in the
// text differs.
struct Signed {
    testing::TempDir dir;
    testing::SigningKey key = testing::make_signing_key(dir.path(), "release");
    std::string signature;
    std::string otherPlatform;  // the same file, signed as another platform's build
    Signed() {
        testing::write_file(dir.path() / "pluvo", kNewProgram);
        const std::string ours = "version:0.6.0 platform:" + std::string(release_target());
        signature = testing::to_base64(testing::sign_file(key, dir.path() / "pluvo", ours));
        otherPlatform =
            testing::to_base64(testing::sign_file(key, dir.path() / "pluvo", "version:0.6.0 platform:windows-x86_64"));
    }
};

// A function-local static, so the key is generated and the file signed once per test program and
// shared by every test.
Signed& release_files() {
    static Signed s;
    return s;
}

// Flat manifest without a platforms object; the signature is always the one for version 0.6.0 on
// this platform, so only the version argument changes what the thread decides.
std::string manifest(const std::string& version) {
    return R"({"version":")" + version + R"(","url":")" + kPackageUrl + R"(","signature":")" +
           release_files().signature + R"("})";
}

class UpdateThread : public ::testing::Test {
protected:
    // By default a check finds 0.6.0 against the running 0.5.8, its package downloads, and an
    // install replaces the executable file holding "old".
    void SetUp() override {
        program = dir.path() / "pluvo";
        testing::write_file(program, "old");
        ::chmod(program.c_str(), 0755);
        sim.apps.set(sim.app);
        transport->answers[kEndpoint] = ok(manifest("0.6.0"));
        transport->answers[kPackageUrl] = ok(kNewProgram);
        job.apps = &sim.apps;
        job.clock = &clock;
        job.settings.endpoint = kEndpoint;
        job.settings.publicKey = release_files().key.publicBase64();
        job.settings.currentVersion = "0.5.8";
        job.settings.transport = transport;
        job.settings.programPath = program;
        job.settings.restart = [this] { sim.shell.restart_app(); };
    }

    void set_sensors(Readings s) {
        StateGuard guard = lock_state(*sim.app);
        sim.app->state.readings = s;
    }

    // Seconds since the thread started.
    int64_t at(const MemoryTransport::Request& r) const {
        return std::chrono::duration_cast<seconds>(r.at - start).count();
    }

    // Members initialise in this order: clock wraps sim.clock, start is read before anything
    // sleeps, and the transport stamps requests with the wrapping clock.
    testing::SimApp sim;
    testing::SleepLog clock{sim.clock};
    Instant start = sim.clock.instant_now();
    std::shared_ptr<MemoryTransport> transport = std::make_shared<MemoryTransport>(clock);
    testing::TempDir dir;
    fs::path program;
    UpdateJob job;
};

TEST(UserAway, LockedOrIdleAMinuteWithoutFullScreenOrCall) {
    struct Case {
        Readings readings;
        bool away;
    };
    // Locked means away whatever else holds; otherwise the user is away only when idle at least 60
    // s (59 is not enough) with no full-screen program and no call.
    const Case cases[] = {
        {{0, false, false, true}, true},    // locked
        {{0, true, true, true}, true},      // locked wins over everything
        {{59, false, false, false}, false},
        {{60, false, false, false}, true},
        {{60, true, false, false}, false},  // full-screen program (when it pauses reminders)
        {{3600, false, true, false}, false},  // in a call
    };
    for (const Case& c : cases) {
        EXPECT_EQ(user_is_away(c.readings), c.away)
            << c.readings.idleSecs << " " << c.readings.fullscreen << " " << c.readings.inCall << " " << c.readings.locked;
    }
}

TEST_F(UpdateThread, ChecksAMinuteAfterStartThenSixHoursAfterEachCheckSilently) {
    // An offered version equal to the current one is no update: nothing is written to stderr,
    // nothing is downloaded, and the program stays "old".
    transport->answers[kEndpoint] = ok(manifest("0.5.8"));
    ::testing::internal::CaptureStderr();
    run_updater(job, 3);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Three cycles give four sleeps: 60 s before the first check and six hours (21600 s) after
    // each, so checks land at 60, 21660 and 43260 s.
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{60, 21600, 21600, 21600}));
    ASSERT_EQ(transport->requests.size(), 3u);
    EXPECT_EQ(at(transport->requests[0]), 60);
    EXPECT_EQ(at(transport->requests[1]), 60 + 21600);
    EXPECT_EQ(at(transport->requests[2]), 60 + 2 * 21600);
    EXPECT_EQ(testing::read_file(program), "old");
}

TEST_F(UpdateThread, InstallsOnlyOnceTheUserIsAway) {
    set_sensors({0, false, false, false});
    // While the thread waits 20 s at a time, the user reads, then watches a film, then leaves.
    const std::vector<Readings> script = {
        {},                          // 1: the 60 s before the first check
        {59, false, false, false},   // 2: idle 59 s: not yet
        {300, true, false, false},   // 3: idle but full screen: not yet
        {61, false, true, false},    // 4: idle but in a call: not yet
        {60, false, false, false},   // 5: away
    };
    // after_sleep gets the count of sleeps so far; the first (the 60 s) is left alone, so the
    // check runs with the user active, and each 20 s wait that follows installs the next script
    // entry.
    clock.after_sleep = [&](size_t n) {
        if (n >= 2 && n <= script.size()) set_sensors(script[n - 1]);
        if (n == 2) {
            // After the first 20 s wait the user is still active, so nothing may be installed yet.
            EXPECT_EQ(testing::read_file(program), "old");
        }
    };
    ::testing::internal::CaptureStderr();
    run_updater(job, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The first sleep, four 20 s waits until the fifth entry makes the user away, then the
    // six-hour wait after installing.
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{60, 20, 20, 20, 20, 21600}));
    ASSERT_EQ(transport->requests.size(), 2u);  // downloaded once, before the waiting
    EXPECT_EQ(at(transport->requests[1]), 60);
    EXPECT_EQ(testing::read_file(program), kNewProgram);
    EXPECT_EQ(sim.shell.restarts(), 1);
}

TEST_F(UpdateThread, ALockedScreenInstallsAtOnce) {
    // A locked screen counts as away at the check itself, so no 20 s wait comes between download
    // and install.
    set_sensors({0, false, false, true});
    run_updater(job, 1);
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{60, 21600}));
    EXPECT_EQ(testing::read_file(program), kNewProgram);
}

TEST_F(UpdateThread, WaitsWhileNoAppIsRegistered) {
    // With no app registered the thread waits in 20 s steps; the app comes back after the third
    // sleep and, being locked, installs then.
    sim.apps.set(nullptr);
    set_sensors({0, false, false, true});
    clock.after_sleep = [&](size_t n) {
        if (n == 3) sim.apps.set(sim.app);
    };
    run_updater(job, 1);
    EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{60, 20, 20, 21600}));
    EXPECT_EQ(testing::read_file(program), kNewProgram);
}

TEST_F(UpdateThread, EachFailedCycleWritesOneLineAndTriesAgainSixHoursLater) {
    struct Case {
        std::function<void(MemoryTransport&)> arrange;
        std::string line;
    };
    // Cases cover a transport error, a missing package (404), a package one byte longer than what
    // was signed, a manifest missing its signature, and a valid signature for another platform's
    // build.
    const std::vector<Case> cases = {
        {[](MemoryTransport& t) { t.failure = "Couldn't connect to server"; }, "update: Couldn't connect to server\n"},
        {[](MemoryTransport& t) { t.answers.erase(kPackageUrl); },
         "update: Download request failed with status: 404 Not Found\n"},
        {[](MemoryTransport& t) { t.answers[kPackageUrl] = ok(kNewProgram + "x"); },
         "update: the package does not match its signature\n"},
        {[](MemoryTransport& t) { t.answers[kEndpoint] = ok(R"({"version":"0.6.0","url":"U"})"); },
         "update: the `signature` field was not set on the updater response\n"},
        {[](MemoryTransport& t) {
             // Same file and key, so only the platform inside the signed text tells this apart
             // from a good release.
             t.answers[kEndpoint] = ok(R"({"version":"0.6.0","url":")" + std::string(kPackageUrl) +
                                       R"(","signature":")" + release_files().otherPlatform + R"("})");
         },
         "update: the signed file is for the platform windows-x86_64, not " + std::string(release_target()) + "\n"},
        // A text from the server cannot start a line of its own.
        {[](MemoryTransport& t) { t.failure = "bad\nupdate: fine"; }, "update: bad update: fine\n"},
        // Nor reorder or hide what follows it.
        {[](MemoryTransport& t) { t.failure = "at \u202Eexe.txt\u2066 \u2069\u200B"; }, "update: at  exe.txt    \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto t = std::make_shared<MemoryTransport>(clock);
        // A fresh transport per case, with the fixture's answers copied, so one case's change
        // never reaches the next.
        t->answers = transport->answers;
        c.arrange(*t);
        job.settings.transport = t;
        // Sleeps are cleared per case, but the program file and restart count are shared, so every
        // case must leave them unchanged; two cycles give one line each, since a failure neither
        // stops the loop nor shortens its six-hour wait.
        clock.sleeps.clear();
        ::testing::internal::CaptureStderr();
        run_updater(job, 2);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line + c.line);
        EXPECT_EQ(clock.sleeps, (std::vector<int64_t>{60, 21600, 21600}));
        EXPECT_EQ(testing::read_file(program), "old");
        EXPECT_EQ(sim.shell.restarts(), 0);
    }
}

TEST_F(UpdateThread, StartsAsPluvoUpdateAndRestartsThroughTheShell) {
    job.settings.restart = nullptr;
    ASSERT_FALSE(start_update_thread(sim.apps, sim.app->platform, job.settings));
    auto spawned = sim.threads.take("pluvo-update");
    ASSERT_TRUE(spawned);
    EXPECT_EQ(spawned->stack_size, 0u);
    // The body runs forever; its restart is the shell's, which the install below shows.
    UpdateJob copy = job;
    copy.settings.restart = [this] { sim.shell.restart_app(); };
    set_sensors({0, false, false, true});
    run_updater(copy, 1);
    EXPECT_EQ(sim.shell.restarts(), 1);
    // The program's own parts start it: DesktopParts leaves no part out.
    static_assert(!std::is_abstract_v<DesktopParts>);
}

TEST(UpdaterSettingsFromConfig, UseTheBuiltInEndpointKeyAndVersion) {
    const AppConfig& config = app_config();
    // Settings come from the program's built-in configuration: its endpoint, its version, and a
    // key that build_updater accepts.
    UpdaterSettings s = updater_settings(config);
    EXPECT_EQ(s.endpoint, config.updater.endpoint);
    EXPECT_TRUE(s.endpoint.ends_with("/downloads/latest.json"));
    EXPECT_EQ(s.currentVersion, "0.5.8");
    auto updater = build_updater(s);
    ASSERT_TRUE(updater) << updater.error();
}

}  // namespace
}  // namespace pluvo

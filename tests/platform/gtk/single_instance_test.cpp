#include "platform/gtk/single_instance.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <linux/sockios.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/gtk/page_scheme.h"
#include "support/temp_dir.h"

namespace pluvo::gtk {
namespace {

namespace fs = std::filesystem;
using Outcome = SingleInstance::Outcome;
using Clock = std::chrono::steady_clock;

class Guard : public ::testing::Test {
protected:
    pluvo::testing::TempDir temp{"guard"};
    const fs::path dir = temp.path();
};

struct Launch {
    Outcome outcome = Outcome::Refused;
    std::string message;
};

// Reads `fd` while this process's main loop keeps serving: until the writer closes it, or else
// until the first bytes come or `end` passes (one look at least).
std::string read_serving(int fd, bool until_closed, Clock::time_point end = {}) {
    std::string got;
    do {
        g_main_context_iteration(nullptr, FALSE);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    } while (until_closed || (got.empty() && Clock::now() < end));
    return got;
}

// A later launch in a process of its own, as the program makes it; the main loop of this
// process (where the first copy serves) keeps running while it tries.
Launch launch(const fs::path& data, const std::string& runtime, std::vector<std::string> args, bool listen = true) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        SingleInstance later;
        const SingleInstance::Result r = later.acquire(data.string(), runtime, "app.test", args, listen);
        const char code = static_cast<char>('0' + static_cast<int>(r.outcome));
        (void)!::write(out[1], &code, 1);
        (void)!::write(out[1], r.message.data(), r.message.size());
        _exit(0);
    }
    ::close(out[1]);
    const std::string got = read_serving(out[0], true);
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    if (got.empty()) return {};
    return {static_cast<Outcome>(got[0] - '0'), got.substr(1)};
}

// A process that holds the data folder's lock and nothing else: the first copy as a later
// launch meets it when its socket is gone or it never answers.
struct LockHolder {
    explicit LockHolder(const fs::path& data, const std::string& socket_path = {}) {
        fs::create_directories(data);
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            const int fd = ::open((data / "pluvo.lock").c_str(), O_RDWR | O_CREAT, 0600);
            ::flock(fd, LOCK_EX);
            (void)!::pwrite(fd, socket_path.data(), socket_path.size(), 0);
            (void)!::write(ready[1], "x", 1);
            ::pause();
            _exit(0);
        }
        char x;
        (void)!::read(ready[0], &x, 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockHolder() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
};

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Where the runtime folder is, is missing or is unusable, a later launch never runs as a
// second copy on the same data folder.
TEST_F(Guard, ALaterLaunchNeverRunsBesideTheFirst) {
    struct Case {
        const char* name;
        std::string runtime;         // "" = no runtime folder
        fs::path expect_socket_dir;  // empty: the first copy cannot listen
    };
    const fs::path data = dir / "data";
    const std::vector<Case> cases = {
        {"runtime folder unset", "", data / "run"},
        {"runtime folder missing", (dir / "missing" / "run").string(), dir / "missing" / "run"},
        // Launches that see the session-wide name still get through.
        {"runtime folder unusable", "/dev/null/run", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data);
        SingleInstance first;
        const SingleInstance::Result r = first.acquire(data.string(), c.runtime, "app.test", {"pluvo"});
        ASSERT_EQ(r.outcome, Outcome::First);
        EXPECT_EQ(mode_of(data), 0700u);
        EXPECT_EQ(mode_of(data / "pluvo.lock"), 0600u);
        std::vector<std::vector<std::string>> heard;
        first.serve([&](const std::vector<std::string>& args, const std::string&) { heard.push_back(args); });

        const Launch later = launch(data, c.runtime, {"pluvo", "--autostart", "two words"});
        if (!c.expect_socket_dir.empty()) {
            EXPECT_EQ(r.message, "");
            EXPECT_EQ(fs::path(first.socket_path()).parent_path(), c.expect_socket_dir);
            EXPECT_EQ(mode_of(c.expect_socket_dir), 0700u);
            EXPECT_EQ(later.outcome, Outcome::HandedOver) << later.message;
            EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"pluvo", "--autostart", "two words"}}));
        } else {
            EXPECT_NE(r.message.find("only launches that see its session-wide guard can reach this one"),
                      std::string::npos)
                << r.message;
            EXPECT_EQ(later.outcome, Outcome::HandedOver) << later.message;
            EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"pluvo", "--autostart", "two words"}}));
        }
    }
}

// The runtime folder a later launch sees does not matter: the lock file says where to go.
TEST_F(Guard, ALaterLaunchFindsTheFirstWhateverItsRuntimeFolder) {
    const fs::path data = dir / "data";
    SingleInstance first;
    ASSERT_EQ(first.acquire(data.string(), (dir / "run-a").string(), "app.test", {}).outcome, Outcome::First);
    int heard = 0;
    first.serve([&](const std::vector<std::string>&, const std::string&) { ++heard; });
    EXPECT_EQ(launch(data, "", {"pluvo"}).outcome, Outcome::HandedOver);
    EXPECT_EQ(launch(data, (dir / "run-b").string(), {"pluvo"}).outcome, Outcome::HandedOver);
    EXPECT_EQ(heard, 2);
}

TEST_F(Guard, AHandOffThatCannotGetThroughEndsTheLaunch) {
    const fs::path data = dir / "data";
    {
        SCOPED_TRACE("the socket file is gone");
        LockHolder holder(data, (dir / "gone.sock").string());
        const Launch later = launch(data, "", {"pluvo"});
        EXPECT_EQ(later.outcome, Outcome::HandOffFailed);
        EXPECT_NE(later.message.find("could not be reached"), std::string::npos) << later.message;
    }
    {
        SCOPED_TRACE("the first copy never answers");
        SingleInstance mute;  // listens, but its loop never serves
        ASSERT_EQ(mute.acquire(data.string(), "", "app.test", {}).outcome, Outcome::First);
        const Launch later = launch(data, "", {"pluvo"});
        EXPECT_EQ(later.outcome, Outcome::HandOffFailed);
        EXPECT_NE(later.message.find("did not answer"), std::string::npos) << later.message;
    }
    {
        SCOPED_TRACE("arguments over the cap");
        SingleInstance first;
        ASSERT_EQ(first.acquire(data.string(), "", "app.test", {}).outcome, Outcome::First);
        std::vector<std::vector<std::string>> heard;
        first.serve([&](const std::vector<std::string>& args, const std::string&) { heard.push_back(args); });
        const Launch later = launch(data, "", {"pluvo", std::string(SingleInstance::kMaxHandOff, 'x')});
        EXPECT_EQ(later.outcome, Outcome::HandOffFailed);
        EXPECT_NE(later.message.find("too long"), std::string::npos) << later.message;
        // Nor does a launch that only ends (a data folder of its own) bring anything up.
        EXPECT_EQ(launch(data, "", {"pluvo", "--looks"}, false).outcome, Outcome::Declined);
        // Only the hand-off that came through, which the first copy served after the others.
        EXPECT_EQ(launch(data, "", {"pluvo", "--real"}).outcome, Outcome::HandedOver);
        EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"pluvo", "--real"}}));
    }
    {
        SCOPED_TRACE("a data folder of the user's choosing: no hand-off, but no second writer");
        SingleInstance first;
        ASSERT_EQ(first.acquire(data.string(), "", "", {}, false).outcome, Outcome::First);
        EXPECT_EQ(first.listen_fd(), -1);
        const Launch later = launch(data, "", {"pluvo"}, false);
        EXPECT_EQ(later.outcome, Outcome::Declined);
        EXPECT_EQ(later.message, "pluvo: Pluvo is already running on " + data.string() + "; this launch ends");
        // A plain launch on the same folder is declined, and says so: nothing was brought up.
        first.serve({});
        const Launch plain = launch(data, "", {"pluvo"});
        EXPECT_EQ(plain.outcome, Outcome::Declined);
        EXPECT_EQ(plain.message, "pluvo: Pluvo is already running on " + data.string() +
                                     " as a copy with a data folder of its own (PLUVO_DATA_DIR), which takes no "
                                     "launches over; this launch ends");
    }
}

// Holds a name in the abstract namespace without ever listening: not a copy of ours.
struct NameSquatter {
    explicit NameSquatter(const std::string& name) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, name.data(), name.size());
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    }
    ~NameSquatter() { ::close(fd); }
    int fd = -1;
    bool bound = false;
};

// A data folder that cannot hold a lock is still guarded by the name; only with neither does
// a copy run unguarded, and it says so.
TEST_F(Guard, AnUnusableDataFolderIsGuardedByTheNameAlone) {
    // A folder under a plain file can never be made. It lies in this test's own folder, so its
    // guard's name is this run's alone: the name is machine-wide, and a fixed path would meet
    // every other run of this test on the machine under one name.
    const fs::path plain_file = dir / "file";
    std::ofstream(plain_file) << "";
    const std::string unusable = (plain_file / "data").string();
    {
        SingleInstance first;
        const SingleInstance::Result r = first.acquire(unusable, "", "app.test", {});
        EXPECT_EQ(r.outcome, Outcome::First) << r.message;
        EXPECT_GE(first.name_fd(), 0);
        int heard = 0;
        first.serve([&](const std::vector<std::string>&, const std::string&) { ++heard; });
        EXPECT_EQ(launch(unusable, "", {"pluvo"}).outcome, Outcome::HandedOver);
        EXPECT_EQ(heard, 1);
    }
    // Another user holds the name: the lock in the user's own runtime folder guards instead,
    // and without one no copy starts.
    NameSquatter squatter(SingleInstance::guard_name(unusable));
    ASSERT_TRUE(squatter.bound);
    {
        SingleInstance first;
        const SingleInstance::Result r = first.acquire(unusable, "", "app.test", {});
        EXPECT_EQ(r.outcome, Outcome::Refused);
        EXPECT_EQ(r.message, "pluvo: cannot create " + unusable +
                                 " (Not a directory), its session-wide guard is held by something that is not a "
                                 "copy of Pluvo of this user, and no runtime folder (XDG_RUNTIME_DIR) to lock in; "
                                 "Pluvo does not start, so that two copies never write one data folder");
    }
    const std::string runtime = (dir / "run").string();
    SingleInstance first;
    const SingleInstance::Result r = first.acquire(unusable, runtime, "app.test", {});
    ASSERT_EQ(r.outcome, Outcome::First) << r.message;
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(mode_of(runtime), 0700u);
    int heard = 0;
    first.serve([&](const std::vector<std::string>&, const std::string&) { ++heard; });
    EXPECT_EQ(launch(unusable, runtime, {"pluvo"}).outcome, Outcome::HandedOver);
    EXPECT_EQ(launch(unusable, runtime, {"pluvo"}, false).outcome, Outcome::Declined);
    EXPECT_EQ(launch(unusable, "", {"pluvo"}).outcome, Outcome::Refused);
    EXPECT_EQ(heard, 1);
    // Where the folder can hold the lock, the lock alone guards it.
    SingleInstance writable;
    EXPECT_EQ(writable.acquire((dir / "data").string(), "", "app.test", {}).outcome, Outcome::First);
}

// A process of the user `nobody` on a guard's name: it either holds the name, listening as a
// copy of Pluvo would, or connects to it and hands over arguments as a launch would. `heard()`
// says whether it was sent any bytes (holding) or was answered (launching).
class Stranger {
public:
    enum class Role { Holds, Launches };
    Stranger(Role role, const std::string& name, uid_t uid, gid_t gid) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(report_) != 0) return;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, name.data(), name.size());
        const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) _exit(2);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (role == Role::Holds) {
                if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4) != 0) _exit(3);
                (void)!::write(ready[1], "x", 1);
                for (;;) {
                    const int c = ::accept(fd, nullptr, nullptr);
                    if (c < 0) _exit(4);
                    char buffer[256];
                    if (::recv(c, buffer, sizeof buffer, 0) > 0) (void)!::write(report_[1], "1", 1);
                    ::close(c);
                }
            }
            (void)!::write(ready[1], "x", 1);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) _exit(3);
            static constexpr char kPayload[] = "/\0pluvo\0--stranger\0";
            (void)::send(fd, kPayload, sizeof kPayload - 1, MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            char ack = 0;
            (void)!::recv(fd, &ack, 1, 0);
            (void)!::write(report_[1], ack == '\1' ? "1" : "0", 1);
            _exit(0);
        }
        ::close(report_[1]);
        char x;
        started_ = ::read(ready[0], &x, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~Stranger() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(report_[0]);
    }
    bool started() const { return started_; }
    // What it reported so far, with `wait` the main loop run until it reports or the wait ends.
    std::string reports(std::chrono::milliseconds wait = {}) { return read_serving(report_[0], false, Clock::now() + wait); }

private:
    pid_t pid_ = -1;
    int report_[2] = {-1, -1};
    bool started_ = false;
};

// The guard's name lives in a namespace every user on the machine shares: another user's
// socket there neither stops a copy from running nor is handed this user's launch, and
// another user's launch brings nothing up.
TEST_F(Guard, AnotherUsersSocketIsNeitherHandedToNorObeyed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0) GTEST_SKIP() << "no user nobody";
    const fs::path data = dir / "data";
    fs::create_directories(data);
    const std::string name = SingleInstance::guard_name(data.string());
    {
        SCOPED_TRACE("another user holds the name");
        Stranger holder(Stranger::Role::Holds, name, nobody->pw_uid, nobody->pw_gid);
        ASSERT_TRUE(holder.started());
        SingleInstance first;
        const SingleInstance::Result r = first.acquire(data.string(), "", "app.test", {"pluvo", "--mine"});
        EXPECT_EQ(r.outcome, Outcome::First) << r.message;
        EXPECT_EQ(holder.reports(), "") << "the launch was handed to another user's socket";
    }
    {
        SCOPED_TRACE("another user's launch");
        SingleInstance first;
        ASSERT_EQ(first.acquire(data.string(), "", "app.test", {}).outcome, Outcome::First);
        ASSERT_GE(first.name_fd(), 0);
        std::vector<std::vector<std::string>> heard;
        first.serve([&](const std::vector<std::string>& args, const std::string&) { heard.push_back(args); });
        Stranger launch(Stranger::Role::Launches, name, nobody->pw_uid, nobody->pw_gid);
        ASSERT_TRUE(launch.started());
        EXPECT_EQ(launch.reports(std::chrono::seconds(30)), "0") << "another user's launch was answered";
        EXPECT_TRUE(heard.empty());
    }
}

TEST_F(Guard, OneFolderHasOneNameHoweverItIsWritten) {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    fs::create_symlink(data, dir / "link");
    const std::string name = SingleInstance::guard_name(data.string());
    EXPECT_EQ(name[0], '\0');
    EXPECT_EQ(SingleInstance::guard_name(data.string() + "/"), name);
    EXPECT_EQ(SingleInstance::guard_name((dir / "link").string()), name);
    EXPECT_EQ(SingleInstance::guard_name((dir / "data" / ".." / "data").string()), name);
    EXPECT_NE(SingleInstance::guard_name((dir / "other").string()), name);
}

// A read-only data folder: a bind mount in a mount namespace of this test's own (or, for a
// user other than root, a folder without write permission), undone when it goes.
struct ReadOnly {
    explicit ReadOnly(fs::path f) : folder(std::move(f)) {
        if (::geteuid() != 0) {
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
            ok = true;
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            why = std::string("no mount namespace of our own: ") + std::strerror(errno);
            return;
        }
        mounted = true;
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            why = std::string("cannot make the bind mount read-only: ") + std::strerror(errno);
            return;
        }
        ok = true;
    }
    ~ReadOnly() {
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
        if (::geteuid() != 0) fs::permissions(folder, fs::perms::owner_all);
    }
    fs::path folder;
    bool ok = false;
    bool mounted = false;
    std::string why;
};

TEST_F(Guard, OnAReadOnlyDataFolderALaterLaunchHandsOverAndEnds) {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    {
        std::ofstream(data / "pluvo.json") << "{}";
    }
    const ReadOnly read_only(data);
    if (!read_only.ok) GTEST_SKIP() << read_only.why;
    ASSERT_LT(::open((data / "probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600), 0) << "still writable";

    SingleInstance first;
    const SingleInstance::Result r = first.acquire(data.string(), (dir / "run").string(), "app.test", {"pluvo"});
    ASSERT_EQ(r.outcome, Outcome::First) << r.message;
    EXPECT_EQ(r.message, "");
    std::vector<std::vector<std::string>> heard;
    first.serve([&](const std::vector<std::string>& args, const std::string&) { heard.push_back(args); });

    for (const std::string& runtime : {(dir / "run").string(), std::string()}) {
        SCOPED_TRACE("runtime folder: " + runtime);
        const Launch later = launch(data, runtime, {"pluvo", "--second"});
        EXPECT_EQ(later.outcome, Outcome::HandedOver) << later.message;
    }
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"pluvo", "--second"}, {"pluvo", "--second"}}));
    // A copy with a data folder of the user's choosing never runs beside it either.
    const Launch own = launch(data, "", {"pluvo"}, false);
    EXPECT_EQ(own.outcome, Outcome::Declined);
    EXPECT_EQ(own.message, "pluvo: Pluvo is already running on " + data.string() + "; this launch ends");
}

TEST_F(Guard, AReleasedGuardCanBeTakenAgain) {
    const fs::path data = dir / "data";
    std::string path;
    {
        SingleInstance first;
        ASSERT_EQ(first.acquire(data.string(), "", "app.test", {}).outcome, Outcome::First);
        path = first.socket_path();
        first.release();
        EXPECT_FALSE(fs::exists(path));
        SingleInstance next;
        EXPECT_EQ(next.acquire(data.string(), "", "app.test", {}).outcome, Outcome::First);
    }
    // A socket file left by a copy that died does not stop the next one.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(stale);
    ASSERT_TRUE(fs::exists(path));
    SingleInstance after_crash;
    EXPECT_EQ(after_crash.acquire(data.string(), "", "app.test", {}).outcome, Outcome::First);
    int heard = 0;
    after_crash.serve([&](const std::vector<std::string>&, const std::string&) { ++heard; });
    EXPECT_EQ(launch(data, "", {"pluvo"}).outcome, Outcome::HandedOver);
    EXPECT_EQ(heard, 1);
}

int connect_to(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Bytes a client has sent that the first copy has not read yet.
int unread_by_peer(int fd) {
    int n = -1;
    return ::ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

// Turns the main loop until `fd` has something to read (an answer, or the end).
void turn_until_readable(int fd) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1) return;
        g_main_context_iteration(nullptr, TRUE);
    }
}

// Clients that send nothing, a byte at a time, or far too much never hold up the loop: the slow
// one is heard, the silent one is dropped at its deadline, the flood at the cap, and a real
// launch gets through meanwhile.
TEST_F(Guard, SlowClientsNeverStallTheMainLoop) {
    const fs::path data = dir / "data";
    SingleInstance first;
    ASSERT_EQ(first.acquire(data.string(), "", "app.test", {}).outcome, Outcome::First);
    std::vector<std::vector<std::string>> heard;
    first.serve([&](const std::vector<std::string>& args, const std::string&) { heard.push_back(args); });

    const int silent = connect_to(first.socket_path());
    ASSERT_GE(silent, 0);

    // The slow client's bytes come from this thread, the loop's own, each once the first copy has
    // read the one before and handed the loop back: a first copy that waited inside the loop for
    // the rest of a hand-off would wait for a byte that can only come once it returns.
    const int slow = connect_to(first.socket_path());
    ASSERT_GE(slow, 0);
    const std::string hand_off = std::string("/") + '\0' + "pluvo" + '\0' + "--slow" + '\0';
    for (const char byte : hand_off) {
        ASSERT_EQ(::send(slow, &byte, 1, MSG_NOSIGNAL), 1) << "dropped while it was still sending";
        while (unread_by_peer(slow) > 0) g_main_context_iteration(nullptr, TRUE);
    }
    ::shutdown(slow, SHUT_WR);
    turn_until_readable(slow);
    char answer = 0;
    EXPECT_EQ(::recv(slow, &answer, 1, MSG_DONTWAIT), 1);
    EXPECT_EQ(answer, '\1');
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"pluvo", "--slow"}}));

    // One that sends more than any launch would: cut off unanswered, never handled.
    const int flood = connect_to(first.socket_path());
    ASSERT_GE(flood, 0);
    const std::string bytes(SingleInstance::kMaxHandOff + 4096, 'x');
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(flood, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            g_main_context_iteration(nullptr, TRUE);
        } else {
            break;  // cut off before the end
        }
    }
    ::shutdown(flood, SHUT_WR);
    turn_until_readable(flood);
    EXPECT_NE(::recv(flood, &answer, 1, MSG_DONTWAIT), 1);

    const Launch later = launch(data, "", {"pluvo"});
    EXPECT_EQ(later.outcome, Outcome::HandedOver) << later.message;

    // The silent client is closed on at its deadline: it reads the end without an answer.
    turn_until_readable(silent);
    EXPECT_EQ(::recv(silent, &answer, 1, MSG_DONTWAIT), 0);
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"pluvo", "--slow"}, {"pluvo"}}));
    for (const int fd : {silent, slow, flood}) ::close(fd);
}

// Launches that come at once (a desktop starting several, a click repeated) are all handed over,
// however many the first copy reads at a time: those beyond wait their turn in its queue.
TEST_F(Guard, LaunchesThatComeAtOnceAreAllHandedOver) {
    const fs::path data = dir / "data";
    SingleInstance first;
    ASSERT_EQ(first.acquire(data.string(), "", "app.test", {}).outcome, Outcome::First);
    int heard = 0;
    first.serve([&](const std::vector<std::string>&, const std::string&) { ++heard; });
    // Each whole hand-off is sent before the first copy's loop turns once: a copy busy starting up.
    const std::string hand_off = std::string("/") + '\0' + "pluvo" + '\0';
    std::vector<int> clients;
    for (int i = 0; i < 16; ++i) {
        const int fd = connect_to(first.socket_path());
        ASSERT_GE(fd, 0) << i;
        ASSERT_EQ(::send(fd, hand_off.data(), hand_off.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hand_off.size()));
        ::shutdown(fd, SHUT_WR);
        clients.push_back(fd);
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        turn_until_readable(clients[i]);
        char answer = 0;
        EXPECT_EQ(::recv(clients[i], &answer, 1, MSG_DONTWAIT), 1) << "launch " << i << " was turned away";
        EXPECT_EQ(answer, '\1') << i;
        ::close(clients[i]);
    }
    EXPECT_EQ(heard, 16);
}

TEST(PageScheme, OnlyOurOwnOriginCountsAsAPage) {
    EXPECT_TRUE(is_page_uri("pluvo://localhost/index.html"));
    EXPECT_TRUE(is_page_uri("pluvo://localhost"));
    EXPECT_FALSE(is_page_uri("pluvo://localhost.evil.example/index.html"));
    EXPECT_FALSE(is_page_uri("https://example.com/"));
    EXPECT_FALSE(is_page_uri("pluvo-x://localhost/"));
    EXPECT_FALSE(is_page_uri(nullptr));
}

}  // namespace
}  // namespace pluvo::gtk

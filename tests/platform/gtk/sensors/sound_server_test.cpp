/*
 * Checks the sound-server microphone reading against a live PulseAudio that each test starts on a
 * private socket, with a null sink and a null source. Child forks and execs helper programs with a
 * merged environment and ends them when it goes away. SoundServerTest starts the server in SetUp
 * and skips when it cannot be reached. Applications are played by parecord children and by a
 * corked stream built on PulseAudio's threaded main loop. The server reports stream changes
 * asynchronously, so results are polled with eventually; the last test stops and restarts the
 * server to exercise the kernel-table fallback and the back-off.
 */
#include "platform/gtk/sensors/sound_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/sensors/linux_sensors.h"
#include "support/files.h"
#include "support/processes.h"
#include "support/temp_dir.h"

// Declared so Child can copy the test's own environment into the programs it starts.
extern char** environ;

namespace pluvo {
namespace {

using Clock = std::chrono::steady_clock;
using testing::program_installed;
using testing::TempDir;
using testing::write_file;

// A process of ours, ended (SIGTERM, then reaped) when it goes away.
class Child {
public:
    Child() = default;
    // argv points into the strings of args, which stays alive until exec. The environment is env
    // plus each inherited variable whose name env does not set, so env {"HOME=/t"} with an
    // inherited HOME=/root and PATH=/usr/bin gives HOME=/t and PATH=/usr/bin.
    Child(std::vector<std::string> args, const std::vector<std::string>& env) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_strings = env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool replaced = false;
            // rfind at position 0 is a prefix test: an inherited variable is dropped when any
            // given entry starts with its name followed by "=".
            for (const auto& mine : env) replaced = replaced || mine.rfind(name + "=", 0) == 0;
            // PULSE_SERVER is never passed on, so the caller's environment cannot point the
            // helpers at another server; parecord gets its server through --server.
            if (!replaced && name != "PULSE_SERVER") env_strings.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env_strings) envp.push_back(e.data());
        envp.push_back(nullptr);
        // Every string is built before fork, so the child only redirects its descriptors and
        // execs. It also asks for SIGTERM when the test process dies, so a crashed test leaves no
        // server running.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // All three standard streams go to /dev/null, which keeps the server's stderr logging
            // out of the test output.
            const int null_fd = ::open("/dev/null", O_RDWR);
            ::dup2(null_fd, 0);
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            ::execvpe(argv[0], argv.data(), envp.data());
            // Reached only when exec fails. _exit skips the exit handlers that were copied from
            // the test process, and 127 is the shell's code for a command that could not be run.
            _exit(127);
        }
    }
    // A moved-from Child holds -1, so its destructor does nothing.
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Child& operator=(Child&& other) noexcept {
        // Any process this Child already holds is ended before the new one is taken over.
        stop();
        pid_ = std::exchange(other.pid_, -1);
        return *this;
    }
    ~Child() { stop(); }
    void stop() {
        // A pid of zero or less covers default-constructed, moved-from, already stopped and
        // failed-fork Childs.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    // A WNOHANG waitpid returns 0 only while the child is alive; a child that has exited is reaped
    // by this very call.
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// connect succeeds only once a server is listening on the path, which makes this a readiness
// probe; the connection is closed straight away.
bool can_connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Polls `condition` until it holds; the limit only guards against a broken server.
bool eventually(const std::function<bool()>& condition) {
    // The condition is tried once more after the deadline, so one that turns true during the last
    // sleep still counts.
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        if (condition()) return true;
        // With 20 ms between tries, the 10 s limit allows about 500 polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// A real sound server of the test's own: PulseAudio on a private runtime folder, with a
// silent output (whose monitor is a source) and a silent microphone. It runs as whoever runs
// the tests, root included, with no session around it.
class SoundServerTest : public ::testing::Test {
protected:
    // Missing tools or a server that cannot start lead to a skip rather than a failure.
    void SetUp() override {
        if (!program_installed("pulseaudio") || !program_installed("parecord")) {
            GTEST_SKIP() << "pulseaudio and parecord are not installed (tools/install-deps.sh installs them)";
        }
        // The socket lives in this test's own TempDir, so separate test runs never share a server.
        socket_ = runtime_.path().string() + "/native";
        server_ = "unix:" + socket_;
        start_server();
        if (!eventually([&] { return can_connect(socket_); })) {
            GTEST_SKIP() << "the sound server cannot start here";
        }
    }

    void start_server() {
        // -n skips the default configuration, so only the three -L modules load.
        // --exit-idle-time=-1 keeps the server up with no clients, and auth-anonymous=1 lets
        // clients connect without a cookie. HOME and the XDG folders point into the temp folder,
        // so the server writes nothing outside it.
        pulse_ = Child({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=false",
                        "--system=false", "--disable-shm=true", "--log-target=stderr",
                        "-L", "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1",
                        "-L", "module-null-sink sink_name=speakers",
                        "-L", "module-null-source source_name=mic"},
                       {"HOME=" + runtime_.path().string(), "XDG_RUNTIME_DIR=" + runtime_.path().string(),
                        "XDG_CONFIG_HOME=" + runtime_.path().string() + "/config"});
    }

    Child record(const std::string& device) {
        // An empty env means parecord inherits everything except PULSE_SERVER.
        return Child({"parecord", "--raw", "--server=" + server_, "--device=" + device}, {});
    }

    // runtime_ is declared before pulse_, so pulse_ is destroyed first: the server is stopped
    // before its folder is removed.
    TempDir runtime_;
    std::string socket_;
    std::string server_;
    Child pulse_;
};

// A recording stream of the test's own, started corked (paused), as a call application
// holds a muted microphone.
class CorkedRecording {
public:
    // libpulse calls made from outside the loop thread happen under the loop lock. The context and
    // stream states are then polled unlocked. ready_ stays false if either step fails to reach
    // READY within the limit, and stream_ stays null if the context never connects.
    explicit CorkedRecording(const std::string& server) {
        loop_ = pa_threaded_mainloop_new();
        pa_threaded_mainloop_start(loop_);
        pa_threaded_mainloop_lock(loop_);
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "corked");
        pa_context_connect(context_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr);
        pa_threaded_mainloop_unlock(loop_);
        ready_ = eventually([&] { return state() == PA_CONTEXT_READY; });
        if (!ready_) return;
        pa_threaded_mainloop_lock(loop_);
        const pa_sample_spec format{PA_SAMPLE_S16LE, 44100, 1};
        stream_ = pa_stream_new(context_, "corked", &format, nullptr);
        // PA_STREAM_START_CORKED makes the stream exist on the server while no data flows.
        pa_stream_connect_record(stream_, "mic", nullptr, PA_STREAM_START_CORKED);
        pa_threaded_mainloop_unlock(loop_);
        ready_ = eventually([&] {
            pa_threaded_mainloop_lock(loop_);
            const bool up = pa_stream_get_state(stream_) == PA_STREAM_READY;
            pa_threaded_mainloop_unlock(loop_);
            return up;
        });
    }
    ~CorkedRecording() {
        pa_threaded_mainloop_lock(loop_);
        if (stream_ != nullptr) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_unlock(loop_);
        // The loop is stopped only after the lock is released, and only then freed.
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }
    bool ready() const { return ready_; }

private:
    // State is read under the lock because the loop thread updates it.
    pa_context_state_t state() {
        pa_threaded_mainloop_lock(loop_);
        const pa_context_state_t s = pa_context_get_state(context_);
        pa_threaded_mainloop_unlock(loop_);
        return s;
    }
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool ready_ = false;
};

TEST_F(SoundServerTest, ARecordingFromAMicrophoneIsACall) {
    SoundServerMicrophone microphone(server_);
    // Exactly false, not nullopt: the server is reachable and has no recordings.
    EXPECT_EQ(microphone.in_use(), std::optional<bool>(false));

    Child call = record("mic");
    EXPECT_TRUE(eventually([&] { return microphone.in_use() == std::optional<bool>(true); }));
    call.stop();
    EXPECT_TRUE(eventually([&] { return microphone.in_use() == std::optional<bool>(false); }));
}

TEST_F(SoundServerTest, RecordingWhatIsPlayedOrAPausedStreamIsNoCall) {
    SoundServerMicrophone microphone(server_);
    {
        SCOPED_TRACE("a recording of the output's monitor");
        Child screencast = record("speakers.monitor");
        ASSERT_TRUE(eventually([&] { return screencast.running(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time to show up, if it would
        // A recording of the sink's monitor must not count as microphone use.
        EXPECT_EQ(microphone.in_use(), std::optional<bool>(false));
    }
    {
        SCOPED_TRACE("a corked recording of the microphone");
        CorkedRecording muted(server_);
        ASSERT_TRUE(muted.ready());
        EXPECT_EQ(microphone.in_use(), std::optional<bool>(false));
    }
}

// Without a sound server the kernel's capture streams answer; once one is back, it does.
TEST_F(SoundServerTest, WhenTheServerGoesAwayTheKernelTablesAnswer) {
    // One temp folder serves as both proc_root and dev_root. Its card0 capture substream reports
    // RUNNING, so the kernel tables alone would say a call is on.
    TempDir proc;
    write_file(proc.path() / "asound/card0/pcm0c/sub0/status", "state: RUNNING\n");
    LinuxSensorsConfig config;
    config.x_display = ":65533";  // none there; not asked here
    config.sound_server = server_;
    config.proc_root = proc.path();
    config.dev_root = proc.path();
    LinuxSensors sensors(config);
    SoundServerMicrophone microphone(server_);

    // The server answers, and it knows of no recording: an ALSA stream it keeps open is no call.
    EXPECT_FALSE(sensors.detect_call("microphone"));
    // While the server answers, its view wins over the RUNNING kernel status.
    EXPECT_EQ(microphone.in_use(), std::optional<bool>(false));

    pulse_.stop();
    // With the server gone the reading is unknown (nullopt), and detect_call falls back to the
    // kernel tables.
    EXPECT_EQ(microphone.in_use(), std::nullopt);
    EXPECT_TRUE(sensors.detect_call("microphone"));
    // Meanwhile questions wait out the back-off without trying again.
    const auto asked = Clock::now();
    EXPECT_EQ(microphone.in_use(), std::nullopt);
    // A second question inside the back-off must return at once instead of retrying the
    // connection.
    EXPECT_LT(Clock::now() - asked, std::chrono::milliseconds(50));

    // The server is restarted on the same socket, and the reading must recover within the polling
    // limit.
    start_server();
    ASSERT_TRUE(eventually([&] { return can_connect(socket_); }));
    EXPECT_TRUE(eventually([&] { return microphone.in_use() == std::optional<bool>(false); }));
    EXPECT_TRUE(eventually([&] { return !sensors.detect_call("microphone"); }));
}

}  // namespace
}  // namespace pluvo

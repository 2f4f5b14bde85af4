#include "test_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace pluvo::testing {
namespace {

struct Server {
    bool tried = false;
    pid_t pid = -1;
    std::optional<std::string> display;
    std::string why_not;
};

Server& server() {
    static Server s;
    return s;
}

std::vector<char*> c_args(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return args;
}

std::optional<pid_t> spawn(const std::vector<std::string>& argv) {
    auto args = c_args(argv);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return std::nullopt;
    return pid;
}

// Xvfb gets the pipe's write end as descriptor 9 for -displayfd, and dies with the test
// program even when that one crashes.
std::optional<pid_t> spawn_server(const std::vector<std::string>& argv, int display_fd) {
    auto args = c_args(argv);
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        // A test program may block the exit signals (the gtk backend does from its start); the
        // server must still end on the SIGTERM it is stopped with.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        if (display_fd == 9) {
            fcntl(9, F_SETFD, 0);
        } else if (dup2(display_fd, 9) < 0) {
            _exit(127);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Stops the server after the last test, so no Xvfb outlives the test program.
class StopServer : public ::testing::Environment {
public:
    void TearDown() override {
        Server& s = server();
        if (s.pid > 0) {
            kill(s.pid, SIGTERM);
            int status = 0;
            waitpid(s.pid, &status, 0);
            s.pid = -1;
        }
    }
};

[[maybe_unused]] ::testing::Environment* const stop_server =
    ::testing::AddGlobalTestEnvironment(new StopServer);

void start() {
    Server& s = server();
    s.tried = true;
    if (!have_program("Xvfb")) {
        s.why_not = "Xvfb is not installed";
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        s.why_not = "no pipe";
        return;
    }
    auto pid = spawn_server(
        {"Xvfb", "-displayfd", "9", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, fds[1]);
    close(fds[1]);
    if (!pid) {
        close(fds[0]);
        s.why_not = "Xvfb could not be started";
        return;
    }
    s.pid = *pid;
    // Xvfb writes its display number once it accepts clients; EOF means it gave up.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        s.why_not = "Xvfb did not start";
        return;
    }
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    // No accessibility bus and no session bus: nothing may start daemons behind the tests.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pluvo-test-bus", 1);
    if (!gtk_init_check(nullptr, nullptr)) {
        s.why_not = "GTK cannot open " + display;
        return;
    }
    s.display = display;
}

}  // namespace

std::optional<std::string> test_display(std::string* why_not) {
    if (!server().tried) start();
    if (why_not) *why_not = server().why_not;
    return server().display;
}

std::optional<int> run_program(const std::vector<std::string>& argv) {
    auto pid = spawn(argv);
    if (!pid) return std::nullopt;
    int status = 0;
    while (waitpid(*pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool have_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const auto end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace pluvo::testing

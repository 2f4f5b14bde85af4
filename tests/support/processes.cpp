/*
 * Starts helper processes for tests. find_program resolves a name the way a shell would, against
 * PATH. ServerProcess::start forks and execs a server, substituting its pipe's descriptor for
 * "{fd}", reads the server's first line, and wraps the pid. The destructor sends SIGTERM and
 * reaps, but only in the process that started the server, so a forked death-test child never stops
 * it. run_program spawns a tool with a merged environment and waits for its exit status.
 */
#include "support/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace pluvo::testing {
namespace {

// The pointers point into `texts`, so they stay valid only while it lives unchanged; the trailing
// null ends the array as execve and posix_spawn require.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// An interrupted waitpid is retried rather than taken as failure.
pid_t wait_for(pid_t pid, int* status) {
    pid_t done = 0;
    do {
        done = waitpid(pid, status, 0);
    } while (done < 0 && errno == EINTR);
    return done;
}

std::string find_program(const std::string& name) {
    // A name with a slash is a path and is not searched for.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The `<=` lets an empty last entry be read: for "/a:", "/a" is tried, then "" is skipped and
    // the loop breaks. Empty entries are never taken as the current folder.
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

}  // namespace

bool program_installed(const std::string& name) {
    return !find_program(name).empty();
}

std::optional<ServerProcess> start_private_bus(const std::string& socket_path) {
    const char* source = std::getenv("PLUVO_SOURCE_DIR");
    // Without PLUVO_SOURCE_DIR the config is looked up relative to the working folder.
    const std::string config = std::string(source != nullptr ? source : ".") + "/tests/support/private_bus.conf";
    return ServerProcess::start({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                 "--address=unix:path=" + socket_path, "--print-address={fd}"});
}

std::optional<ServerProcess> ServerProcess::start(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    // The server inherits only the write end, so once the parent closes its own copy, a server
    // that exits without writing gives EOF instead of a hang.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // only the write end goes to the server
    for (std::string& arg : args) {
        const std::size_t at = arg.find("{fd}");
        // Only the first "{fd}" of each argument is replaced: with write end 5,
        // "--print-address={fd}" becomes "--print-address=5".
        if (at != std::string::npos) arg.replace(at, 4, std::to_string(fds[1]));
    }

    const std::string program = find_program(args.at(0));
    std::vector<char*> argv = c_strings(args);
    // An unfound program skips the fork; pid -1 takes the failure path below, which closes both
    // pipe ends.
    const pid_t pid = program.empty() ? -1 : fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec. The server ends with this
        // process even when a failing test aborts before stopping it, and on the SIGTERM it is
        // stopped with also when the test program blocks the exit signals (the gtk backend
        // does from its start).
        sigset_t none;
        sigemptyset(&none);
        // Clears the blocked signals inherited from the parent, so the SIGTERM arrives.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        execve(program.c_str(), argv.data(), environ);
        // Reached only when exec fails; _exit runs none of the parent's exit handlers, and the
        // pipe's EOF makes start return nullopt.
        _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return std::nullopt;
    }

    // A guard against a server that never starts, not a timing assumption.
    std::string line;
    bool complete = false;
    while (!complete) {
        pollfd ready{fds[0], POLLIN, 0};
        // The 30 s limit applies to each wait for a byte; a timeout or poll error ends the read
        // with an incomplete line.
        if (poll(&ready, 1, 30000) <= 0) break;
        char c = 0;
        const ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Stops at the first newline, which is not kept.
        if (c == '\n') {
            complete = true;
        } else {
            line += c;
        }
    }
    close(fds[0]);
    // Wrapped before the check, so on failure the destructor terminates and reaps the started
    // server.
    ServerProcess server(pid, line);
    if (!complete || line.empty()) return std::nullopt;  // the destructor stops it
    return server;
}

ServerProcess::ServerProcess(ServerProcess&& other) noexcept
    : pid_(other.pid_), owner_(other.owner_), first_line_(std::move(other.first_line_)) {
    // A moved-from pid of 0 makes its stop do nothing.
    other.pid_ = 0;
}

ServerProcess& ServerProcess::operator=(ServerProcess&& other) noexcept {
    if (this != &other) {
        // Stops the server this object held before taking over the other's.
        stop();
        pid_ = other.pid_;
        owner_ = other.owner_;
        first_line_ = std::move(other.first_line_);
        other.pid_ = 0;
    }
    return *this;
}

ServerProcess::~ServerProcess() {
    stop();
}

void ServerProcess::stop() {
    // In a forked child, getpid differs from owner_, so the parent's server is left running.
    if (pid_ <= 0 || getpid() != owner_) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaping after SIGTERM leaves no zombie behind.
    wait_for(pid_, &status);
    pid_ = 0;
}

std::optional<int> run_program(const std::vector<std::string>& args,
                               const std::vector<std::string>& extra_env) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& extra : extra_env) {
            // Entries match by the name before '=': an inherited "PATH=/usr/bin" is dropped when
            // extra_env holds "PATH=/opt", leaving only the extra one.
            if (extra.substr(0, extra.find('=')) == name) replaced = true;
        }
        if (!replaced) env.push_back(text);
    }
    env.insert(env.end(), extra_env.begin(), extra_env.end());

    // c_strings needs mutable strings, so the const arguments are copied.
    std::vector<std::string> arg_copy = args;
    std::vector<char*> argv = c_strings(arg_copy);
    std::vector<char*> envp = c_strings(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdout is discarded; stderr still reaches the test's output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    // A process ended by a signal has no exit status, so it yields nullopt.
    if (wait_for(pid, &status) != pid || !WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace pluvo::testing

#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

// Helper programs a test starts and stops: servers it talks to, and tools it runs to their end.

namespace pluvo::testing {

// Whether a program can be found on PATH.
bool program_installed(const std::string& name);

// A helper server started for a test and stopped (SIGTERM, then reaped) when it goes away.
class ServerProcess {
public:
    // Starts args (args[0] searched on PATH), with "{fd}" in any argument replaced by the
    // number of a pipe the server writes its first line to (Xvfb's -displayfd, dbus-daemon's
    // --print-address). The server's own output is discarded. It ends with this process, also
    // when a failing test aborts before stopping it.
    static std::optional<ServerProcess> start(std::vector<std::string> args);

    ServerProcess(ServerProcess&& other) noexcept;
    ServerProcess& operator=(ServerProcess&& other) noexcept;
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();

    // The first line the server wrote, without its line end.
    const std::string& first_line() const { return first_line_; }

private:
    void stop();
    ServerProcess(pid_t pid, std::string first_line)
        : pid_(pid), owner_(getpid()), first_line_(std::move(first_line)) {}
    pid_t pid_;
    pid_t owner_;  // a forked child (a death test) must not stop its parent's server
    std::string first_line_;
};

// A session bus listening at `socket_path` that starts no service: only what the test itself
// puts there answers, whatever the machine has installed (tests/support/private_bus.conf).
// Its first line is its address.
std::optional<ServerProcess> start_private_bus(const std::string& socket_path);

// Runs a program to its end with extra environment entries ("NAME=value" replace the
// inherited ones); its exit status, or nullopt when it could not run or was killed.
std::optional<int> run_program(const std::vector<std::string>& args,
                               const std::vector<std::string>& extra_env = {});

}  // namespace pluvo::testing

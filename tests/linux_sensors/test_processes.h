#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace pluvo::test {

// Whether a program can be found on PATH.
bool program_installed(const std::string& name);

// A helper server started for a test and stopped (SIGTERM, then reaped) when it goes away.
class ServerProcess {
public:
    // Starts args (args[0] searched on PATH), with "{fd}" in any argument replaced by the
    // number of a pipe the server writes its first line to (Xvfb's -displayfd, dbus-daemon's
    // --print-address). The server's own output is discarded.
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

// Runs a program to its end with extra environment entries ("NAME=value" replace the
// inherited ones); its exit status, or nullopt when it could not run or was killed.
std::optional<int> run_program(const std::vector<std::string>& args,
                               const std::vector<std::string>& extra_env = {});

// A directory under the system's temporary folder, removed with all its content at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Writes a file, making its parent folders.
void write_file(const std::string& path, const std::string& text);

}  // namespace pluvo::test

#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pluvo::gtk {

// One instance per user session: a lock file and a listening socket under the user's runtime
// folder. The first launch holds both; a later one sends its arguments and working folder to
// the first and ends.
class SingleInstance {
public:
    using Handler = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

    SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    enum class Outcome { First, HandedOver, Failed };
    // Takes the guard under `runtime_dir`, or hands `args` to the instance holding it.
    Outcome acquire(const std::string& runtime_dir, const std::string& identifier,
                    const std::vector<std::string>& args);

    // The listening socket, or -1. The main loop watches it and calls accept_one().
    int listen_fd() const { return listen_fd_; }
    // Reads one hand-over and passes it to `handler` (on the calling thread, the main one).
    void accept_one(const Handler& handler);
    // Lets a new instance start (before the program re-executes itself).
    void release();

private:
    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::string socket_path_;
};

}  // namespace pluvo::gtk

#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pluvo::gtk {

// One writer per data folder. The copy of the program that holds an exclusive lock on a file
// in the data folder (beside the store) is the only one that may run on it; a later launch
// hands its arguments and working folder to that copy over a local socket and ends.
//
// The lock lives with the data, not with the session: however the program is launched (no
// runtime folder, another session of the same user, su), two copies never share a store.
// flock() ends with its process, so a held lock always means a live first copy.
class SingleInstance {
public:
    using Handler = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

    // A hand-off larger than this is refused: no launch has that many arguments.
    static constexpr std::size_t kMaxHandOff = 64 * 1024;

    SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    enum class Outcome {
        First,          // we hold the lock: run
        HandedOver,     // another copy holds it and took our arguments: end with 0
        HandOffFailed,  // another copy holds it and could not be told: say why, end with 0
        Unguarded,      // the lock cannot be taken at all (e.g. an unwritable folder): say why, run
    };
    struct Result {
        Outcome outcome = Outcome::Unguarded;
        std::string message;  // for standard error, when there is something to say
    };

    // Takes the lock in `data_dir` (created 0700 when missing). With `listen`, the first copy
    // also listens for hand-offs in `runtime_dir` (created 0700 when missing; when empty, a
    // 0700 folder "run" in the data folder) and a later launch hands `args` over; without it,
    // a later launch only ends.
    Result acquire(const std::string& data_dir, const std::string& runtime_dir, const std::string& identifier,
                   const std::vector<std::string>& args, bool listen = true);

    // The listening socket, or -1.
    int listen_fd() const { return listen_fd_; }
    const std::string& socket_path() const { return socket_path_; }

    // Serves hand-offs on the default main context from now on. Nothing here ever waits:
    // connections are read as their bytes arrive, each within a deadline of one second and
    // the size cap, and `handler` runs on the loop's thread once a whole hand-off is in.
    void serve(Handler handler);

    // Stops serving and gives the guard back (before the program re-executes itself).
    void release();

    struct Connection;

private:
    void accept_pending();
    void finish(Connection* connection);

    int lock_fd_ = -1;
    int listen_fd_ = -1;
    std::string socket_path_;
    guint listen_source_ = 0;
    Handler handler_;
    std::set<Connection*> connections_;
};

}  // namespace pluvo::gtk

#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pluvo::gtk {

// One writer per data folder, guarded twice:
//
// - A name: a socket in the abstract namespace named from the data folder's real path. It can
//   be taken whatever the data folder allows (read-only, missing, on a full disk), needs no
//   runtime folder, and ends with its process. Whoever holds it is the copy that runs; a later
//   launch hands its arguments and working folder to it over that socket and ends.
// - A lock on a file in the data folder (beside the store), where the folder can hold one: it
//   also keeps out copies that cannot see the name (another network namespace). A later launch
//   that meets only this lock hands off through the socket whose path the lock file holds.
//
// - Where a copy has neither the name (another user holds it) nor the folder's lock, a lock in
//   its user's own runtime folder, which no other user can take: copies of one user still meet
//   there. With none of the three, the copy does not start, and it says why.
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
        HandOffFailed,  // another copy holds it and could not be told: say why, end with 1
        Declined,       // another copy holds it and takes no launches over (or this launch hands
                        // none over): say so, end with 0
        Refused,        // no guard can be had: say why, end with 1
    };
    struct Result {
        Outcome outcome = Outcome::Refused;
        std::string message;  // for standard error, when there is something to say
    };

    // Takes the name and the lock in `data_dir` (created 0700 when missing). With `listen`,
    // the first copy serves hand-offs on the name and, when it holds the lock, also in
    // `runtime_dir` (created 0700 when missing; when empty, a 0700 folder "run" in the data
    // folder), and a later launch hands `args` over; without it, a later launch only ends.
    Result acquire(const std::string& data_dir, const std::string& runtime_dir, const std::string& identifier,
                   const std::vector<std::string>& args, bool listen = true);

    // The name of the guard of `data_dir` in the abstract namespace (its first byte is NUL).
    static std::string guard_name(const std::string& data_dir);

    // The socket in the runtime folder, or -1, and its path.
    int listen_fd() const { return listen_fd_; }
    const std::string& socket_path() const { return socket_path_; }
    // The socket bound to the guard's name, or -1.
    int name_fd() const { return name_fd_; }

    // Serves hand-offs on the default main context from now on; without a handler, a whole
    // hand-off is answered as declined (the later launch says so and ends). Nothing here ever waits:
    // connections are read as their bytes arrive, each within a deadline of one second and
    // the size cap, and `handler` runs on the loop's thread once a whole hand-off is in.
    void serve(Handler handler);

    // Stops serving and gives the guard back (before the program re-executes itself).
    void release();

    struct Connection;

private:
    void accept_pending(int listening);
    void finish(Connection* connection);
    // Stops taking connections until one of those being read is done.
    void pause_accepting();
    guint watch(int listening);

    int lock_fd_ = -1;
    int runtime_lock_fd_ = -1;
    int name_fd_ = -1;
    int listen_fd_ = -1;
    std::string socket_path_;
    guint name_source_ = 0;
    guint listen_source_ = 0;
    bool paused_ = false;  // at the cap of connections: the sockets are not watched
    Handler handler_;
    std::set<Connection*> connections_;
};

}  // namespace pluvo::gtk

#include "platform/gtk/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <thread>

#include "platform/panic.h"

namespace pluvo::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// How long a later launch keeps trying to reach the first copy (which may hold the lock a
// moment before it listens), and how long the first copy gives one connection.
constexpr auto kHandOffBudget = std::chrono::seconds(3);
constexpr guint kConnectionDeadlineMs = 1000;
// Connections read at once; later ones wait in the socket's queue until some finish.
constexpr std::size_t kMaxConnections = 8;
constexpr char kAck = '\1';
// The answer of a copy started on a data folder of the user's choosing, which brings nothing up.
constexpr char kDeclined = '\2';
constexpr const char* kDeclinedWhy = "declined";

std::string error_text(int error) { return std::strerror(error); }

// Creates every missing level of `dir` as a folder of ours alone. Levels that exist are
// left as they are. errno is kept on failure.
bool make_private_folder(const std::string& dir) {
    if (dir.empty()) return false;
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        const std::string level = dir.substr(0, at);
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

// A path, or a name in the abstract namespace (starting with a NUL byte). The length to pass
// with it, or 0 when it does not fit.
socklen_t socket_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return 0;
    std::memcpy(addr.sun_path, path.data(), path.size());
    // An abstract name is exactly its bytes; a path ends with the NUL the memset left.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (path[0] == '\0' ? 0 : 1));
}

// The folder as the kernel resolves it (links, "..", a trailing slash), so every way of naming
// one folder gives one guard; a folder that cannot be resolved (it cannot even be created) is
// named by its absolute, normalised path.
std::string real_path_of(const std::string& dir) {
    if (char* real = ::realpath(dir.c_str(), nullptr)) {
        std::string out(real);
        std::free(real);
        return out;
    }
    std::error_code error;
    std::string out = std::filesystem::absolute(dir, error).lexically_normal().string();
    if (error) out = dir;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// A name of its own per data folder, so two data folders never share a socket.
std::string socket_name(const std::string& identifier, const std::string& data_dir) {
    uint32_t hash = 2166136261U;
    for (const unsigned char c : data_dir) hash = (hash ^ c) * 16777619U;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%08x", hash);
    return identifier + suffix + ".sock";
}

// Working folder, then every argument, each ended by a NUL byte.
std::string encode(const std::vector<std::string>& args) {
    std::string out;
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) out += cwd;
    out.push_back('\0');
    for (const auto& a : args) {
        out += a;
        out.push_back('\0');
    }
    return out;
}

std::vector<std::string> decode(const std::string& data, std::string& cwd) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\0') {
            parts.emplace_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    cwd.clear();
    if (!parts.empty()) {
        cwd = std::move(parts.front());
        parts.erase(parts.begin());
    }
    return parts;
}

// The socket path the first copy wrote into the lock file; empty until it has.
std::string read_socket_path(int lock_fd) {
    char buffer[sizeof(sockaddr_un::sun_path)];
    const ssize_t n = ::pread(lock_fd, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

int milliseconds_left(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; false when it passed.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, milliseconds_left(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// Sends the hand-off on a connected socket and waits for the first copy to say it has it.
// The empty text, or why not.
std::string send_hand_off(int fd, const std::string& payload, Clock::time_point deadline) {
    std::string why;
    std::size_t done = 0;
    bool sent = true;
    while (done < payload.size()) {
        const ssize_t n = ::send(fd, payload.data() + done, payload.size() - done, MSG_NOSIGNAL);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EINTR) {
            if (!wait_for(fd, POLLOUT, deadline)) {
                sent = false;
                why = "it did not read";
                break;
            }
        } else {
            sent = false;
            why = error_text(errno);
            break;
        }
    }
    char ack = 0;
    if (sent) {
        ::shutdown(fd, SHUT_WR);
        why = "it did not answer";
        while (wait_for(fd, POLLIN, deadline)) {
            const ssize_t n = ::recv(fd, &ack, 1, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) why = "it refused the hand-off";
            break;
        }
    }
    if (ack == kDeclined) return kDeclinedWhy;
    return ack == kAck ? std::string() : why;
}

// One attempt to connect to `path`: the socket, or -1 with errno set.
int connect_to(const std::string& path) {
    sockaddr_un addr;
    const socklen_t len = socket_address(path, addr);
    if (len == 0) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0) return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

// Hands off through the socket whose path the lock file holds. The empty text, or why not.
std::string hand_off_by_lock(int lock_fd, const std::string& payload) {
    const Clock::time_point deadline = Clock::now() + kHandOffBudget;
    std::string why = "it does not listen";
    while (Clock::now() < deadline) {
        const std::string path = read_socket_path(lock_fd);
        if (!path.empty()) {
            const int fd = connect_to(path);
            if (fd >= 0) {
                why = send_hand_off(fd, payload, deadline);
                ::close(fd);
                return why;
            }
            why = error_text(errno);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return why;
}

// What became of the guard's name.
enum class NameOutcome {
    Taken,      // ours now: bound and listening
    HeldByOurs, // a copy of this user holds it: we are connected to it
    Stranger,   // another user's process holds it, or one that never accepts: no guard we can trust
    Failed,     // no socket could be made (errno)
};

// Binds the guard's name, or else connects to whoever holds it. A copy of ours listens from
// the moment it binds the name, so a holder that refuses for the whole budget is not one of
// ours; one that has just ended frees the name for the next try.
NameOutcome take_name(const std::string& name, Clock::time_point deadline, int& fd) {
    sockaddr_un addr;
    const socklen_t len = socket_address(name, addr);
    fd = -1;
    for (;;) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0) return NameOutcome::Failed;
        if (::bind(s, reinterpret_cast<sockaddr*>(&addr), len) == 0) {
            if (::listen(s, 16) != 0) {
                const int error = errno;
                ::close(s);
                errno = error;
                return NameOutcome::Failed;
            }
            fd = s;
            return NameOutcome::Taken;
        }
        const int bind_error = errno;
        ::close(s);
        if (bind_error != EADDRINUSE) {
            errno = bind_error;
            return NameOutcome::Failed;
        }
        const int c = connect_to(name);
        if (c >= 0) {
            // The listener's credentials, as the kernel recorded them when it began to listen.
            ucred peer{};
            socklen_t peer_len = sizeof peer;
            if (::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &peer, &peer_len) == 0 && peer.uid == ::getuid()) {
                fd = c;
                return NameOutcome::HeldByOurs;
            }
            ::close(c);
            return NameOutcome::Stranger;
        }
        if (errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR) return NameOutcome::Stranger;
        if (Clock::now() >= deadline) return NameOutcome::Stranger;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Takes the lock on the file at `path` into `fd`: 0 when it is ours. When another process holds
// it, `held` gets a descriptor on the file (for the socket path in it). Otherwise -1 with errno.
// A lock file that exists on a folder that has become read-only still locks, read-only.
int take_lock(const std::string& path, int& fd, int& held) {
    int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (f < 0 && (errno == EROFS || errno == EACCES)) {
        const int error = errno;
        f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
        if (f < 0) errno = error;
    }
    if (f < 0) return -1;
    if (::flock(f, LOCK_EX | LOCK_NB) == 0) {
        fd = f;
        return 0;
    }
    const int error = errno;
    if (error == EWOULDBLOCK) {
        held = f;
        return 0;
    }
    ::close(f);
    errno = error;
    return -1;
}

// A later launch, once another copy holds the guard: it hands `args` over through `send`
// (the empty text, or why not), or, without `listen`, only ends.
SingleInstance::Result later_launch(const std::string& data_dir, bool listen, const std::vector<std::string>& args,
                                    const std::function<std::string(const std::string&)>& send) {
    const std::string running = "pluvo: Pluvo is already running on " + data_dir;
    SingleInstance::Result result{SingleInstance::Outcome::HandOffFailed, {}};
    if (!listen) {
        result.outcome = SingleInstance::Outcome::Declined;
        result.message = running + "; this launch ends";
    } else if (const std::string payload = encode(args); payload.size() > SingleInstance::kMaxHandOff) {
        result.message = running + "; this launch's arguments are too long to hand over, so it ends";
    } else if (const std::string why = send(payload); why == kDeclinedWhy) {
        result.outcome = SingleInstance::Outcome::Declined;
        result.message = running + " as a copy with a data folder of its own (PLUVO_DATA_DIR), which takes no "
                                   "launches over; this launch ends";
    } else if (!why.empty()) {
        result.message = running + " but could not be reached (" + why + "); this launch ends";
    } else {
        result.outcome = SingleInstance::Outcome::HandedOver;
    }
    return result;
}

}  // namespace

struct SingleInstance::Connection {
    SingleInstance* owner = nullptr;
    int fd = -1;
    std::string data;
    guint io = 0;
    guint deadline = 0;
};

SingleInstance::~SingleInstance() { release(); }

std::string SingleInstance::guard_name(const std::string& data_dir) {
    // FNV-1a, 64 bits, of the real path: short enough for any path, and the same for every
    // way of naming the folder.
    uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : real_path_of(data_dir)) hash = (hash ^ c) * 1099511628211ULL;
    char text[40];
    std::snprintf(text, sizeof text, "pluvo-guard-%016llx", static_cast<unsigned long long>(hash));
    return std::string(1, '\0') + text;
}

SingleInstance::Result SingleInstance::acquire(const std::string& data_dir, const std::string& runtime_dir,
                                               const std::string& identifier, const std::vector<std::string>& args,
                                               bool listen) {
    const bool have_folder = make_private_folder(data_dir);
    const int folder_error = errno;

    // 1. The name, which does not depend on the data folder at all.
    std::string no_name;  // why the name is not ours, when it is not
    int holder = -1;
    switch (take_name(guard_name(data_dir), Clock::now() + kHandOffBudget, holder)) {
        case NameOutcome::Taken:
            name_fd_ = holder;
            break;
        case NameOutcome::HeldByOurs: {
            const Result result = later_launch(data_dir, listen, args, [holder](const std::string& payload) {
                return send_hand_off(holder, payload, Clock::now() + kHandOffBudget);
            });
            ::close(holder);
            return result;
        }
        case NameOutcome::Stranger:
            no_name = "its session-wide guard is held by something that is not a copy of Pluvo of this user";
            break;
        case NameOutcome::Failed:
            no_name = "no session-wide guard (" + error_text(errno) + ")";
            break;
    }

    // 2. The lock in the data folder, where the folder can hold one.
    const std::string lock_path = data_dir + "/pluvo.lock";
    std::string no_lock;  // why the folder holds no lock of ours, when it does not
    int held = -1;
    if (!have_folder) {
        no_lock = "cannot create " + data_dir + " (" + error_text(folder_error) + ")";
    } else if (take_lock(lock_path, lock_fd_, held) != 0) {
        no_lock = "cannot lock " + lock_path + " (" + error_text(errno) + ")";
    }
    // 3. Without the name, a lock in the user's own runtime folder as well, which no other user
    // can take from us: copies that can have neither the name nor the folder's lock still meet
    // there.
    if (held < 0 && name_fd_ < 0) {
        const std::string runtime_lock = runtime_dir + "/" + guard_name(data_dir).substr(1) + ".lock";
        std::string no_runtime_lock;
        if (runtime_dir.empty()) {
            no_runtime_lock = "no runtime folder (XDG_RUNTIME_DIR) to lock in";
        } else if (!make_private_folder(runtime_dir)) {
            no_runtime_lock = "cannot create " + runtime_dir + " (" + error_text(errno) + ")";
        } else if (take_lock(runtime_lock, runtime_lock_fd_, held) != 0) {
            no_runtime_lock = "cannot lock " + runtime_lock + " (" + error_text(errno) + ")";
        }
        if (held < 0 && lock_fd_ < 0 && runtime_lock_fd_ < 0) {
            const std::string refused = "pluvo: " + no_lock + ", " + no_name + ", and " + no_runtime_lock +
                                        "; Pluvo does not start, so that two copies never write one data folder";
            release();
            return {Outcome::Refused, refused};
        }
    }
    if (held >= 0) {
        // A copy that cannot see our name holds the folder: it runs, this launch does not.
        release();
        const Result result =
            later_launch(data_dir, listen, args, [held](const std::string& payload) { return hand_off_by_lock(held, payload); });
        ::close(held);
        return result;
    }
    if (lock_fd_ < 0 && runtime_lock_fd_ < 0) return {Outcome::First, {}};  // the name alone guards this copy
    // Ours. Whatever the lock files say is from a copy that has ended.
    for (const int fd : {lock_fd_, runtime_lock_fd_}) {
        if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
            // Harmless: a later launch reads a stale path and fails to hand over.
        }
    }
    if (!listen) return {Outcome::First, {}};

    // 3. A socket in the runtime folder, for launches that meet the lock but cannot see the name.
    const std::string folder = runtime_dir.empty() ? data_dir + "/run" : runtime_dir;
    const std::string no_listen = name_fd_ >= 0 ? "; only launches that see its session-wide guard can reach this one"
                                                : "; later launches cannot reach this one";
    if (!make_private_folder(folder)) {
        return {Outcome::First, "pluvo: cannot create " + folder + " (" + error_text(errno) + ")" + no_listen};
    }
    const std::string path = folder + "/" + socket_name(identifier, data_dir);
    sockaddr_un addr;
    const socklen_t addr_len = socket_address(path, addr);
    if (addr_len == 0) return {Outcome::First, "pluvo: the path " + path + " is too long" + no_listen};
    // We hold the lock, so a socket file left there is from a copy that is gone.
    ::unlink(path.c_str());
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return {Outcome::First, "pluvo: no socket (" + error_text(errno) + ")" + no_listen};
    const mode_t old_mask = ::umask(0077);
    const int bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), addr_len);
    const int bind_error = errno;
    ::umask(old_mask);
    if (bound != 0 || ::listen(listen_fd_, 16) != 0) {
        const int error = bound != 0 ? bind_error : errno;
        ::close(listen_fd_);
        listen_fd_ = -1;
        return {Outcome::First, "pluvo: cannot listen on " + path + " (" + error_text(error) + ")" + no_listen};
    }
    socket_path_ = path;
    // Later launches find the socket through the lock files, whatever their environment says.
    bool told = false;
    for (const int fd : {lock_fd_, runtime_lock_fd_}) {
        told = (fd >= 0 && ::pwrite(fd, path.data(), path.size(), 0) == static_cast<ssize_t>(path.size())) || told;
    }
    if (!told) return {Outcome::First, "pluvo: cannot write " + lock_path + no_listen};
    return {Outcome::First, {}};
}

void SingleInstance::serve(Handler handler) {
    if (listen_source_ != 0 || name_source_ != 0) return;
    handler_ = std::move(handler);
    if (name_fd_ >= 0) name_source_ = watch(name_fd_);
    if (listen_fd_ >= 0) listen_source_ = watch(listen_fd_);
}

guint SingleInstance::watch(int listening) {
    struct Watch {
        SingleInstance* owner;
        int fd;
    };
    return g_unix_fd_add_full(
        G_PRIORITY_DEFAULT, listening, G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
            auto* w = static_cast<Watch*>(data);
            guard_boundary([&] { w->owner->accept_pending(w->fd); });
            return G_SOURCE_CONTINUE;
        },
        new Watch{this, listening}, [](gpointer data) { delete static_cast<Watch*>(data); });
}

void SingleInstance::accept_pending(int listening) {
    for (;;) {
        // At the cap, later launches wait in the socket's queue (their connection is made) until
        // one being read is done: turned away, they could not hand over at all.
        if (connections_.size() >= kMaxConnections) {
            pause_accepting();
            return;
        }
        const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: all taken; anything else: try at the next wake
        }
        // Only our own user's launches may bring up the dashboard.
        ucred peer{};
        socklen_t len = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
            ::close(fd);
            continue;
        }
        auto* c = new Connection{this, fd, {}, 0, 0};
        connections_.insert(c);

        c->io = g_unix_fd_add(
            fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
            [](gint, GIOCondition, gpointer data) -> gboolean {
                auto* conn = static_cast<Connection*>(data);
                gboolean keep = G_SOURCE_REMOVE;
                guard_boundary([&] {
                    char buffer[4096];
                    for (;;) {
                        const ssize_t n = ::recv(conn->fd, buffer, sizeof buffer, MSG_DONTWAIT);
                        if (n > 0) {
                            conn->data.append(buffer, static_cast<std::size_t>(n));
                            if (conn->data.size() > kMaxHandOff) break;  // refused: no answer
                            continue;
                        }
                        if (n < 0 && errno == EINTR) continue;
                        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                            keep = G_SOURCE_CONTINUE;
                            return;
                        }
                        if (n == 0 && conn->data.empty()) {
                            // Closed without a word: a launch that only looked who holds the
                            // guard (a hand-off always carries at least the working folder's end).
                            break;
                        }
                        if (n == 0) {
                            // The whole hand-off is in: say so, then act on it; a copy that
                            // takes no hand-offs says that instead.
                            const char answer = conn->owner->handler_ ? kAck : kDeclined;
                            (void)::send(conn->fd, &answer, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                            std::string cwd;
                            std::vector<std::string> args = decode(conn->data, cwd);
                            SingleInstance* owner = conn->owner;
                            owner->finish(conn);
                            if (owner->handler_) owner->handler_(args, cwd);
                            return;
                        }
                        break;
                    }
                    conn->owner->finish(conn);
                });
                return keep;
            },
            c);
        c->deadline = g_timeout_add(
            kConnectionDeadlineMs,
            [](gpointer data) -> gboolean {
                guard_boundary([&] {
                    auto* conn = static_cast<Connection*>(data);
                    conn->owner->finish(conn);
                });
                return G_SOURCE_REMOVE;
            },
            c);
    }
}

// Closes a connection and forgets its sources. Safe from inside either source's callback:
// removing a source that is being dispatched only stops it from running again.
void SingleInstance::finish(Connection* c) {
    if (connections_.erase(c) == 0) return;
    for (const guint source : {c->io, c->deadline}) {
        if (source != 0) g_source_remove(source);
    }
    ::close(c->fd);
    delete c;
    if (paused_) {
        // Room again: the launches waiting in the queue are taken.
        paused_ = false;
        if (name_fd_ >= 0) name_source_ = watch(name_fd_);
        if (listen_fd_ >= 0) listen_source_ = watch(listen_fd_);
    }
}

void SingleInstance::pause_accepting() {
    // The sockets stay readable while launches wait: watched meanwhile, they would wake the
    // loop without end.
    for (guint* source : {&listen_source_, &name_source_}) {
        if (*source != 0) g_source_remove(*source);
        *source = 0;
    }
    paused_ = true;
}

void SingleInstance::release() {
    paused_ = false;
    while (!connections_.empty()) finish(*connections_.begin());
    for (guint* source : {&listen_source_, &name_source_}) {
        if (*source != 0) g_source_remove(*source);
        *source = 0;
    }
    if (name_fd_ >= 0) {
        ::close(name_fd_);
        name_fd_ = -1;
    }
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        ::unlink(socket_path_.c_str());
    }
    for (int* fd : {&lock_fd_, &runtime_lock_fd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

}  // namespace pluvo::gtk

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
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/panic.h"

namespace pluvo::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// How long a later launch keeps trying to reach the first copy (which may hold the lock a
// moment before it listens), and how long the first copy gives one connection.
constexpr auto kHandOffBudget = std::chrono::seconds(3);
constexpr guint kConnectionDeadlineMs = 1000;
// Connections served at once; more are closed unread until some finish.
constexpr std::size_t kMaxConnections = 8;
constexpr char kAck = '\1';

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

bool socket_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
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

// Sends the hand-off and waits for the first copy to say it has it. The empty text, or why not.
std::string hand_off(int lock_fd, const std::string& payload) {
    const Clock::time_point deadline = Clock::now() + kHandOffBudget;
    std::string why = "it does not listen";
    while (Clock::now() < deadline) {
        sockaddr_un addr;
        const std::string path = read_socket_path(lock_fd);
        if (socket_address(path, addr)) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) return error_text(errno);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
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
                ::close(fd);
                return ack == kAck ? std::string() : why;
            }
            why = error_text(errno);
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return why;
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

SingleInstance::Result SingleInstance::acquire(const std::string& data_dir, const std::string& runtime_dir,
                                               const std::string& identifier, const std::vector<std::string>& args,
                                               bool listen) {
    const std::string unguarded = "; running without the single-instance guard";
    if (!make_private_folder(data_dir)) {
        return {Outcome::Unguarded, "pluvo: cannot create " + data_dir + " (" + error_text(errno) + ")" + unguarded};
    }
    const std::string lock_path = data_dir + "/pluvo.lock";
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (lock_fd_ < 0) {
        return {Outcome::Unguarded, "pluvo: cannot lock " + lock_path + " (" + error_text(errno) + ")" + unguarded};
    }
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const int held = lock_fd_;
        lock_fd_ = -1;
        if (error != EWOULDBLOCK) {
            ::close(held);
            return {Outcome::Unguarded, "pluvo: cannot lock " + lock_path + " (" + error_text(error) + ")" + unguarded};
        }
        Result result{Outcome::HandOffFailed, {}};
        const std::string running = "pluvo: Pluvo is already running on " + data_dir;
        if (!listen) {
            result.message = running + "; this launch ends";
        } else if (const std::string payload = encode(args); payload.size() > kMaxHandOff) {
            result.message = running + "; this launch's arguments are too long to hand over, so it ends";
        } else if (const std::string why = hand_off(held, payload); !why.empty()) {
            result.message = running + " but could not be reached (" + why + "); this launch ends";
        } else {
            result.outcome = Outcome::HandedOver;
        }
        ::close(held);
        return result;
    }
    // Ours. Whatever the file says is from a copy that has ended.
    if (::ftruncate(lock_fd_, 0) != 0) {
        // Harmless: a later launch reads a stale path and fails to hand over.
    }
    if (!listen) return {Outcome::First, {}};

    const std::string folder = runtime_dir.empty() ? data_dir + "/run" : runtime_dir;
    const std::string no_listen = "; later launches cannot reach this one";
    if (!make_private_folder(folder)) {
        return {Outcome::First, "pluvo: cannot create " + folder + " (" + error_text(errno) + ")" + no_listen};
    }
    const std::string path = folder + "/" + socket_name(identifier, data_dir);
    sockaddr_un addr;
    if (!socket_address(path, addr)) return {Outcome::First, "pluvo: the path " + path + " is too long" + no_listen};
    // We hold the lock, so a socket file left there is from a copy that is gone.
    ::unlink(path.c_str());
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return {Outcome::First, "pluvo: no socket (" + error_text(errno) + ")" + no_listen};
    const mode_t old_mask = ::umask(0077);
    const int bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int bind_error = errno;
    ::umask(old_mask);
    if (bound != 0 || ::listen(listen_fd_, 16) != 0) {
        const int error = bound != 0 ? bind_error : errno;
        ::close(listen_fd_);
        listen_fd_ = -1;
        return {Outcome::First, "pluvo: cannot listen on " + path + " (" + error_text(error) + ")" + no_listen};
    }
    socket_path_ = path;
    // Later launches find the socket through the lock file, whatever their environment says.
    if (::pwrite(lock_fd_, path.data(), path.size(), 0) != static_cast<ssize_t>(path.size())) {
        return {Outcome::First, "pluvo: cannot write " + lock_path + no_listen};
    }
    return {Outcome::First, {}};
}

void SingleInstance::serve(Handler handler) {
    if (listen_fd_ < 0 || listen_source_ != 0) return;
    handler_ = std::move(handler);
    listen_source_ = g_unix_fd_add(
        listen_fd_, G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
            guard_boundary([&] { static_cast<SingleInstance*>(data)->accept_pending(); });
            return G_SOURCE_CONTINUE;
        },
        this);
}

void SingleInstance::accept_pending() {
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: all taken; anything else: try at the next wake
        }
        // Only our own user's launches may bring up the dashboard; and a flood of
        // connections must not take every descriptor.
        ucred peer{};
        socklen_t len = sizeof peer;
        if (connections_.size() >= kMaxConnections ||
            ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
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
                        if (n == 0) {
                            // The whole hand-off is in: say so, then act on it.
                            (void)::send(conn->fd, &kAck, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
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
}

void SingleInstance::release() {
    while (!connections_.empty()) finish(*connections_.begin());
    if (listen_source_ != 0) {
        g_source_remove(listen_source_);
        listen_source_ = 0;
    }
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        ::unlink(socket_path_.c_str());
    }
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
}

}  // namespace pluvo::gtk

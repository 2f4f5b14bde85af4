#include "platform/gtk/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace pluvo::gtk {
namespace {

constexpr std::size_t kMaxHandOver = 64 * 1024;

bool socket_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool send_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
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

bool hand_over(const std::string& socket_path, const std::vector<std::string>& args) {
    sockaddr_un addr;
    if (!socket_address(socket_path, addr)) return false;
    // The first instance may hold the lock a moment before it listens.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            const bool sent = send_all(fd, encode(args));
            ::close(fd);
            return sent;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

SingleInstance::~SingleInstance() { release(); }

SingleInstance::Outcome SingleInstance::acquire(const std::string& runtime_dir, const std::string& identifier,
                                                const std::vector<std::string>& args) {
    const std::string base = runtime_dir + "/" + identifier;
    socket_path_ = base + ".sock";
    lock_fd_ = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd_ < 0) return Outcome::Failed;
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
        const std::string path = socket_path_;
        socket_path_.clear();
        return hand_over(path, args) ? Outcome::HandedOver : Outcome::Failed;
    }
    // We hold the lock, so a socket file left there is from an instance that is gone.
    ::unlink(socket_path_.c_str());
    sockaddr_un addr;
    if (!socket_address(socket_path_, addr)) return Outcome::Failed;
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listen_fd_ < 0) return Outcome::Failed;
    const mode_t old_mask = ::umask(0077);
    const int bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old_mask);
    if (bound != 0 || ::listen(listen_fd_, 8) != 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        return Outcome::Failed;
    }
    return Outcome::First;
}

void SingleInstance::accept_one(const Handler& handler) {
    if (listen_fd_ < 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // Only our own user's launches may bring up the dashboard.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return;
    }
    timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (data.size() > kMaxHandOver) break;
    }
    ::close(fd);
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\0') {
            parts.emplace_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    std::string cwd;
    if (!parts.empty()) {
        cwd = std::move(parts.front());
        parts.erase(parts.begin());
    }
    if (handler) handler(parts, cwd);
}

void SingleInstance::release() {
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

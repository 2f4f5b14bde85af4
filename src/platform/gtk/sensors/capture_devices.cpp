#include "platform/gtk/sensors/capture_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace pluvo {
namespace {

// Closes a directory stream on every path out.
class Dir {
public:
    explicit Dir(DIR* dir) : dir_(dir) {}
    ~Dir() {
        if (dir_ != nullptr) closedir(dir_);
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    bool ok() const { return dir_ != nullptr; }
    int fd() const { return dirfd(dir_); }
    // The next entry's name, skipping "." and ".."; nullptr at the end or on error.
    const char* next() {
        while (dirent* entry = readdir(dir_)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") return entry->d_name;
        }
        return nullptr;
    }

private:
    DIR* dir_;
};

Dir open_dir(const std::string& path) {
    return Dir(opendir(path.c_str()));
}

// A directory relative to an open one, without building its full path.
Dir open_dir_at(int parent_fd, const std::string& name) {
    const int fd = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Dir(nullptr);
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) close(fd);
    return Dir(dir);
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// "card3" with prefix "card" and suffix "": the part between must be a number.
bool numbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (name.substr(0, prefix.size()) != prefix) return false;
    if (name.substr(name.size() - suffix.size()) != suffix) return false;
    return all_digits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

std::string_view trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// Status files are a few hundred bytes; a bounded read keeps a strange file from costing much.
std::string read_small_file_at(int dir_fd, const char* name) {
    std::string text;
    const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return text;
    std::array<char, 1024> buffer{};
    while (text.size() < 8192) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

}  // namespace

bool capture_status_running(std::string_view status_text) {
    while (!status_text.empty()) {
        const std::size_t end = status_text.find('\n');
        const std::string_view line = status_text.substr(0, end);
        status_text =
            end == std::string_view::npos ? std::string_view{} : status_text.substr(end + 1);

        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (trim(line.substr(0, colon)) == "state" && trim(line.substr(colon + 1)) == "RUNNING") {
            return true;
        }
    }
    return false;
}

bool any_capture_running(const std::string& asound_root) {
    Dir root = open_dir(asound_root);
    if (!root.ok()) return false;
    // Only card<N>: the same cards also appear under their id as symlinks.
    while (const char* card_name = root.next()) {
        if (!numbered(card_name, "card", "")) continue;
        Dir card = open_dir_at(root.fd(), card_name);
        if (!card.ok()) continue;
        while (const char* pcm_name = card.next()) {
            if (!numbered(pcm_name, "pcm", "c")) continue;  // capture devices end in 'c'
            Dir pcm = open_dir_at(card.fd(), pcm_name);
            if (!pcm.ok()) continue;
            while (const char* sub_name = pcm.next()) {
                if (!numbered(sub_name, "sub", "")) continue;
                Dir sub = open_dir_at(pcm.fd(), sub_name);
                if (!sub.ok()) continue;
                if (capture_status_running(read_small_file_at(sub.fd(), "status"))) return true;
            }
        }
    }
    return false;
}

bool is_video_device_path(std::string_view link_target) {
    constexpr std::string_view prefix = "/dev/video";
    return link_target.size() > prefix.size() && link_target.substr(0, prefix.size()) == prefix &&
           all_digits(link_target.substr(prefix.size()));
}

bool video_devices_present(const std::string& dev_root) {
    Dir dev = open_dir(dev_root);
    if (!dev.ok()) return false;
    while (const char* name = dev.next()) {
        if (numbered(name, "video", "")) return true;
    }
    return false;
}

namespace {

// Whether the process /proc/<pid> has a video node among its open descriptors.
bool holds_video(int proc_fd, const char* pid_name) {
    Dir fds = open_dir_at(proc_fd, std::string(pid_name) + "/fd");
    if (!fds.ok()) return false;
    std::array<char, 256> target{};
    while (const char* fd_name = fds.next()) {
        const ssize_t n = readlinkat(fds.fd(), fd_name, target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) continue;
        if (is_video_device_path(std::string_view(target.data(), static_cast<std::size_t>(n)))) return true;
    }
    return false;
}

// Whether the process /proc/<pid> has a video node mapped: its streaming buffers. The maps
// file is read a line at a time and only up to a bound, however large the process.
bool maps_video(int proc_fd, const char* pid_name) {
    const int fd = openat(proc_fd, (std::string(pid_name) + "/maps").c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    constexpr std::size_t kMaxMapsBytes = 16U * 1024U * 1024U;
    std::array<char, 16384> buffer{};
    std::string line;
    std::size_t total = 0;
    bool found = false;
    const auto check = [&] { found = found || video_mapping_line(line); };
    while (!found && total < kMaxMapsBytes) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
        for (ssize_t i = 0; i < n && !found; ++i) {
            if (buffer[static_cast<std::size_t>(i)] == '\n') {
                check();
                line.clear();
            } else if (line.size() < 4096) {
                line.push_back(buffer[static_cast<std::size_t>(i)]);
            }
        }
    }
    if (!found && !line.empty()) check();
    close(fd);
    return found;
}

template <class Test>
bool any_user_process(const std::string& proc_root, uid_t uid, Test&& test) {
    Dir proc = open_dir(proc_root);
    if (!proc.ok()) return false;
    while (const char* pid_name = proc.next()) {
        if (!all_digits(pid_name)) continue;
        // The owner of /proc/<pid> is the process's user: other users' descriptors are not
        // readable anyway, and skipping them keeps the walk short.
        struct stat info {};
        if (fstatat(proc.fd(), pid_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (info.st_uid != uid || !S_ISDIR(info.st_mode)) continue;
        if (test(proc.fd(), pid_name)) return true;
    }
    return false;
}

}  // namespace

bool video_mapping_line(std::string_view line) {
    // address perms offset dev inode pathname: the path is what follows the fifth field.
    for (int field = 0; field < 5; ++field) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) return false;
        line.remove_prefix(start);
        const std::size_t end = line.find(' ');
        if (end == std::string_view::npos) return false;
        line.remove_prefix(end);
    }
    return is_video_device_path(trim(line));
}

bool any_process_holds_video(const std::string& proc_root, uid_t uid) {
    return any_user_process(proc_root, uid, holds_video);
}

bool any_process_streams_video(const std::string& proc_root, uid_t uid) {
    // Only a process that has the node open can have it mapped; the descriptor walk is cheap,
    // the maps are read for those few processes only.
    return any_user_process(proc_root, uid,
                            [](int proc_fd, const char* pid) { return holds_video(proc_fd, pid) && maps_video(proc_fd, pid); });
}

}  // namespace pluvo

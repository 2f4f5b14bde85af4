#include "updater/install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace pluvo {

namespace {

std::string errno_text(const std::string& what, int err) { return what + ": " + std::strerror(err); }

bool write_all(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string temp_prefix(const std::filesystem::path& program) {
    // Appended in place: GCC 12 at -O3 warns of overlapping copies in "." + std::string&&.
    std::string prefix = ".";
    prefix += program.filename().string();
    prefix += ".update-";
    return prefix;
}

// mkostemp's six characters.
bool is_temp_name(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
    for (const char c : name.substr(prefix.size())) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// A new temporary file beside the program, locked for as long as the descriptor is open.
// A starting copy may have removed it between its creation and the lock: then another.
int create_locked_temp(const std::filesystem::path& program, std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        path = (program.parent_path() / temp_prefix(program)).string() + "XXXXXX";
        // mkostemp creates the file with mode 0600 and O_EXCL: nobody else can have it open.
        const int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    errno = EAGAIN;
    return -1;
}

}  // namespace

std::size_t remove_update_debris(const std::filesystem::path& program) {
    const std::filesystem::path folder = program.parent_path();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    const int listing = ::dup(dir);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0) ::close(listing);
        ::close(dir);
        return 0;
    }
    const std::string prefix = temp_prefix(program);
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (!is_temp_name(name, prefix)) continue;
        // O_NOFOLLOW: a link at that name is not ours to follow; O_NONBLOCK: nor is a FIFO.
        const int fd = ::openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        struct stat now {};
        // Held locked: a copy of the program is writing its update there right now.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino && ::unlinkat(dir, entry->d_name, 0) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(entries);
    ::close(dir);
    return removed;
}

std::optional<std::string> replace_program_file(const std::filesystem::path& program,
                                                std::span<const uint8_t> bytes) {
    struct stat old {};
    if (::stat(program.c_str(), &old) != 0) return errno_text("cannot find the program file " + program.string(), errno);
    if (!S_ISREG(old.st_mode)) return "the program file " + program.string() + " is not a regular file";

    const std::filesystem::path folder = program.parent_path();
    std::string temp;
    const int fd = create_locked_temp(program, temp);
    if (fd < 0) return errno_text("cannot write the update beside " + program.string(), errno);
    // The lock lasts until the rename is done: closing `fd` (checked, below) must not end it.
    const int lock = ::dup(fd);
    if (lock < 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return errno_text("cannot write the update to " + temp, err);
    }

    auto fail = [&](const std::string& what) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        ::close(lock);
        return errno_text(what, err);
    };
    if (!write_all(fd, bytes)) return fail("cannot write the update to " + temp);
    if (::fsync(fd) != 0) return fail("cannot flush the update to " + temp);
    // The old program's permissions, never set-id bits, and always runnable by its owner.
    const mode_t mode = (old.st_mode & 0777) | S_IRWXU;
    if (::fchmod(fd, mode) != 0) return fail("cannot make the update executable");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        ::close(lock);
        return errno_text("cannot write the update to " + temp, err);
    }
    if (::rename(temp.c_str(), program.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        ::close(lock);
        return errno_text("cannot put the update in place of " + program.string(), err);
    }
    ::close(lock);
    // The rename itself survives a crash only once the folder is flushed.
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace pluvo

#include "model/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace pluvo {

ReadOutcome PosixFileOps::read_file(const std::filesystem::path& path, std::size_t max_bytes) {
    ReadOutcome out;
    // O_NONBLOCK: a FIFO put where the store should be must not hang the start-up; it is
    // refused below as not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR: something on the way is no folder, so no store is there either; the first
        // save says what is wrong with the folder.
        out.status = errno == ENOENT || errno == ENOTDIR ? ReadStatus::missing : ReadStatus::unreadable;
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.status = ReadStatus::unreadable;
        return out;
    }
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > max_bytes) {
        ::close(fd);
        out.status = ReadStatus::too_large;
        return out;
    }
    try {
        out.bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        for (;;) {
            if (got == out.bytes.size()) {
                // The file may have grown since fstat; keep reading up to the limit.
                if (out.bytes.size() > max_bytes) break;
                out.bytes.resize(out.bytes.size() + 4096);
            }
            const ssize_t n = ::read(fd, out.bytes.data() + got, out.bytes.size() - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                ::close(fd);
                return ReadOutcome{ReadStatus::unreadable, {}};
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.bytes.resize(got);
    } catch (...) {
        ::close(fd);
        return ReadOutcome{ReadStatus::unreadable, {}};
    }
    ::close(fd);
    if (out.bytes.size() > max_bytes) return ReadOutcome{ReadStatus::too_large, {}};
    out.status = ReadStatus::ok;
    return out;
}

bool PosixFileOps::create_directories(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::error_code is_dir_error;
    if (!ec && std::filesystem::is_directory(dir, is_dir_error)) return true;
    // The caller reports errno: the true reason, and something in the way that is no folder
    // (a file, a device) as what it is.
    errno = ec && ec.value() != EEXIST ? ec.value() : ENOTDIR;
    return false;
}

int PosixFileOps::open_for_write(const std::filesystem::path& path) {
    // The store holds the user's own records; like an application-data folder, it is
    // theirs alone. The file is always a new one: a link left at the path by anyone would
    // otherwise send the text wherever it points. Removing the name removes only the link.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    return PosixFileOps::create_new(path);
}

int PosixFileOps::create_new(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
}

bool PosixFileOps::write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool PosixFileOps::sync(int fd) { return ::fsync(fd) == 0; }

bool PosixFileOps::close(int fd) { return ::close(fd) == 0; }

bool PosixFileOps::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFileOps::rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace move: look first; only a copy of ours could race us.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return PosixFileOps::rename(from, to);
}

bool PosixFileOps::remove(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

int PosixFileOps::sync_directory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);  // read-only: closing it loses nothing
    return synced;
}

FileOps& default_file_ops() {
    static PosixFileOps ops;
    return ops;
}

}  // namespace pluvo

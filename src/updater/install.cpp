#include "updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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

}  // namespace

std::optional<std::string> replace_program_file(const std::filesystem::path& program,
                                                std::span<const uint8_t> bytes) {
    struct stat old {};
    if (::stat(program.c_str(), &old) != 0) return errno_text("cannot find the program file " + program.string(), errno);
    if (!S_ISREG(old.st_mode)) return "the program file " + program.string() + " is not a regular file";

    const std::filesystem::path folder = program.parent_path();
    std::string temp = (folder / ("." + program.filename().string() + ".update-XXXXXX")).string();
    // mkostemp creates the file with mode 0600 and O_EXCL: nobody else can have it open.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno_text("cannot write the update beside " + program.string(), errno);

    auto fail = [&](const std::string& what) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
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
        return errno_text("cannot write the update to " + temp, err);
    }
    if (::rename(temp.c_str(), program.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return errno_text("cannot put the update in place of " + program.string(), err);
    }
    // The rename itself survives a crash only once the folder is flushed.
    if (const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

}  // namespace pluvo

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pluvo {

enum class ReadStatus : uint8_t {
    ok,
    missing,     // nothing at that path
    unreadable,  // something is there but it is not a regular file we can read
    too_large,   // a regular file above the size the caller accepts
};

struct ReadOutcome {
    ReadStatus status = ReadStatus::missing;
    std::string bytes;  // the whole file when status is ok
};

// The file steps of loading and saving the store, one call per step so that a test can
// make exactly one of them fail. None of them throws.
class FileOps {
public:
    virtual ~FileOps() = default;

    // Reads a whole regular file of at most `max_bytes`. Never blocks on a FIFO or device.
    virtual ReadOutcome read_file(const std::filesystem::path& path, std::size_t max_bytes) = 0;
    // Creates the folder and every missing level above it; true when it exists afterwards.
    virtual bool create_directories(const std::filesystem::path& dir) = 0;
    // Creates a new file for writing in place of whatever is at the path (a symbolic link
    // planted there is replaced, never followed); returns a descriptor, or -1.
    virtual int open_for_write(const std::filesystem::path& path) = 0;
    // Creates a file that is not there yet (EEXIST when anything is at the path); a descriptor, or -1.
    virtual int create_new(const std::filesystem::path& path) = 0;
    virtual bool write_all(int fd, std::string_view bytes) = 0;
    virtual bool sync(int fd) = 0;
    virtual bool close(int fd) = 0;
    // Replaces `to` if it exists.
    virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Moves only to a name not yet taken (EEXIST when anything is at `to`).
    virtual bool rename_new(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Removes the file at the path (a link itself, never what it points to).
    virtual bool remove(const std::filesystem::path& path) = 0;
    // Makes a rename or a new file in `dir` durable: 0, or the errno value of the failure
    // (EINVAL or ENOTSUP where the file system cannot flush a folder).
    virtual int sync_directory(const std::filesystem::path& dir) = 0;
};

// The real thing, on POSIX calls. Its members are virtual so that a test can wrap one step.
class PosixFileOps : public FileOps {
public:
    ReadOutcome read_file(const std::filesystem::path& path, std::size_t max_bytes) override;
    bool create_directories(const std::filesystem::path& dir) override;
    int open_for_write(const std::filesystem::path& path) override;
    int create_new(const std::filesystem::path& path) override;
    bool write_all(int fd, std::string_view bytes) override;
    bool sync(int fd) override;
    bool close(int fd) override;
    bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool rename_new(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool remove(const std::filesystem::path& path) override;
    int sync_directory(const std::filesystem::path& dir) override;
};

FileOps& default_file_ops();

}  // namespace pluvo

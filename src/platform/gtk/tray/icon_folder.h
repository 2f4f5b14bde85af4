#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/result.h"
#include "platform/tray.h"

namespace pluvo::gtk {

// Where the StatusNotifierItem tray finds our icon: a private (0700) folder of this process
// under the user's runtime folder, holding the current picture as a PNG file. Every picture
// gets a new file name (hosts cache pictures by name) and the previous file is removed. The
// folder carries a lock held for the life of the process, so a later start removes the
// folders of processes that have ended.
class IconFolder {
  public:
    IconFolder(const IconFolder&) = delete;
    IconFolder& operator=(const IconFolder&) = delete;
    ~IconFolder();

    // Makes the folder under `runtime_dir` after removing those left by ended processes.
    static Result<std::unique_ptr<IconFolder>> create(const std::filesystem::path& runtime_dir);

    // Writes the picture under a new name and removes the previous file. The icon name (the
    // file name without ".png"), or the error; the previous file stays on error.
    Result<std::string> write(const TrayImage& image);

    const std::filesystem::path& path() const { return path_; }

    // Removes the folder and lets its lock go, at the process's clean end; once only.
    void remove();

  private:
    IconFolder(std::filesystem::path path, int lock_fd)
        : path_(std::move(path)), lock_fd_(lock_fd) {}

    std::filesystem::path path_;
    int lock_fd_ = -1;
    unsigned long serial_ = 0;
    std::optional<std::filesystem::path> current_;
};

// The prefix of every such folder's name.
inline constexpr const char* kIconFolderPrefix = "pluvo-tray-";

// Encodes straight-alpha RGBA as a PNG file's bytes.
Result<std::string> encode_png(const TrayImage& image);

}  // namespace pluvo::gtk

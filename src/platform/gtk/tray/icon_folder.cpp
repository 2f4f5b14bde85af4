/*
 * Keeps this process's icon pictures as PNG files in a private folder under the runtime folder,
 * and clears away folders left by ended processes. create first sweeps such folders, then makes a
 * new one holding a lock file. Its exclusive flock stays held through lock_fd_ until remove or the
 * destructor runs. write encodes the picture, writes it under a fresh name and only then unlinks
 * the previous file, which current_ tracks.
 */
#include "platform/gtk/tray/icon_folder.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

namespace pluvo::gtk {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = "lock";

std::string errno_text(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A folder of ours whose process has ended: it is a real folder owned by us, and its lock
// can be taken. Folders without a lock file are being made right now and are left alone.
bool abandoned(const fs::path& dir) {
    // lstat does not follow links, so a link named like our folders is never taken for one;
    // folders of other users are skipped too.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    const int fd = ::open((dir / kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // A non-blocking exclusive lock succeeds only when no live process holds it; closing the
    // descriptor lets it go again at once.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

void remove_abandoned(const fs::path& runtime_dir) {
    std::error_code ec;
    // The error_code form ends the loop quietly when the folder cannot be read, rather than
    // throwing.
    for (const auto& entry : fs::directory_iterator(runtime_dir, ec)) {
        const std::string name = entry.path().filename().string();
        // rfind at position 0 is a prefix test, so only names that start with the prefix are
        // examined.
        if (name.rfind(kIconFolderPrefix, 0) != 0) continue;
        if (abandoned(entry.path())) fs::remove_all(entry.path(), ec);
    }
}

bool write_file(const fs::path& path, const std::string& bytes) {
    // O_EXCL refuses an existing file, so a name is never written twice.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried, and short writes continue from where they stopped.
        if (n < 0 && errno == EINTR) continue;
        // On failure the partial file is unlinked so no half-written PNG stays behind.
        if (n <= 0) {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0;
}

}  // namespace

Result<std::string> encode_png(const TrayImage& image) {
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::size_t{image.width} * image.height * 4) {
        return make_error("the picture's size does not match its pixels");
    }
    // GdkPixbuf's RGBA is straight alpha in byte order R, G, B, A: the picture as it is.
    // Saving only reads the pixels.
    auto* pixels = const_cast<guchar*>(image.rgba.data());
    // There is no destroy callback: the pixbuf borrows image.rgba and is unreffed before
    // returning.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const gboolean saved =
        gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
    g_object_unref(pixbuf);
    if (!saved) {
        std::string text = error ? error->message : "cannot encode the picture";
        g_clear_error(&error);
        return make_error(std::move(text));
    }
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

Result<std::unique_ptr<IconFolder>> IconFolder::create(const fs::path& runtime_dir) {
    remove_abandoned(runtime_dir);
    // g_mkdtemp_full replaces the trailing XXXXXX in place and makes the folder with mode 0700.
    std::string templ = (runtime_dir / (std::string(kIconFolderPrefix) + "XXXXXX")).string();
    if (g_mkdtemp_full(templ.data(), 0700) == nullptr)
        return make_error(errno_text("cannot make " + templ));
    const fs::path dir = templ;
    // The lock is taken before it gets its name, so nobody ever sees it free while we live.
    const fs::path pending = dir / "lock.new";
    const int fd =
        ::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        return make_error(errno_text("cannot make the icon folder's lock"));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(pending.c_str(), (dir / kLockName).c_str()) != 0) {
        const std::string error = errno_text("cannot lock the icon folder");
        ::close(fd);
        std::error_code ec;
        // The half-made folder is removed on every failure, so no folder of ours without a held
        // lock is left.
        fs::remove_all(dir, ec);
        return make_error(error);
    }
    return std::unique_ptr<IconFolder>(new IconFolder(dir, fd));
}

IconFolder::~IconFolder() { remove(); }

void IconFolder::remove() {
    // A lock_fd_ of -1 marks the folder as gone, so later calls and the destructor do nothing.
    if (lock_fd_ < 0) return;
    std::error_code ec;
    // The folder is removed before the lock is let go, so another start never sees a free lock on
    // a folder still being deleted.
    fs::remove_all(path_, ec);
    ::close(std::exchange(lock_fd_, -1));
    current_.reset();
}

Result<std::string> IconFolder::write(const TrayImage& image) {
    Result<std::string> png = encode_png(image);
    if (!png) return make_error(png.error());
    // serial_ only grows, so names run jar-1, jar-2 and so on and are never reused within the
    // process.
    const std::string name = "jar-" + std::to_string(++serial_);
    const fs::path file = path_ / (name + ".png");
    if (!write_file(file, *png)) return make_error(errno_text("cannot write " + file.string()));
    // The previous file is unlinked only after the new one is written, so a failed write leaves
    // the old picture in place.
    if (current_) ::unlink(current_->c_str());
    current_ = file;
    return name;
}

}  // namespace pluvo::gtk

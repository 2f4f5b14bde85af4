/*
 * Turns start at sign-in on or off through a desktop entry in the user's autostart folder.
 * entry_path builds the entry's location from the identifier and the config folder, which is
 * looked up again on every call. Enabling checks the program path, creates missing folders and
 * replaces the entry atomically; disabling unlinks it. Checking reads the entry and applies the
 * desktop's own ways of switching an entry off.
 */
#include "platform/gtk/system/xdg_autostart.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

namespace pluvo {
namespace {

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// Builds messages of the form "cannot read <path>: <system reason>".
Error io_error(const std::string& what, const std::string& path, int err) {
    return make_error(what + " " + path + ": " + errno_text(err));
}

// HOME wins only when it is absolute; otherwise the passwd entry's home is used, read through a 16
// KiB buffer.
Result<std::string> home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::string(home);
    }
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::string(found->pw_dir);
    }
    return make_error("no home folder: HOME is not set and the user has none");
}

// XDG_CONFIG_HOME counts only when it holds an absolute path; anything else is ignored in
// favour of ~/.config, as the base directory rules ask.
Result<std::string> config_home() {
    if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir != nullptr && dir[0] == '/') {
        return std::string(dir);
    }
    auto home = home_folder();
    if (!home) return make_error(home.error());
    return *home + "/.config";
}

// Keeps the identifier to a single file name inside the autostart folder: no empty name, no "." or
// "..", no slash and no NUL.
bool valid_identifier(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}

// Checks the bytes by hand: the lead byte sets the length, each continuation byte must be
// 10xxxxxx, and the decoded code point must use its shortest form and be a scalar value.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // Continuation bytes (0x80–0xBF) and lead bytes of 0xF8 and up cannot start a
            // character.
            return false;
        }
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms fail here: C0 80 decodes to 0, below 0x80; ED A0 80 gives the surrogate
        // 0xD800; F4 90 80 80 gives 0x110000, beyond 0x10FFFF.
        const uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// Only spaces and tabs are stripped in front; a trailing carriage return is also stripped, so CRLF
// files parse like LF ones.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Hidden=true removes an entry for the session and X-GNOME-Autostart-enabled=false switches
// it off; both are how users and settings tools turn an autostart entry off without deleting it.
bool entry_is_active(std::string_view text) {
    bool in_main = false;
    bool hidden = false;
    bool switched_off = false;
    // Lines are taken one at a time, and the last one may have no newline. Only keys inside
    // [Desktop Entry] count, and a later repetition of a key overrides an earlier one.
    while (!text.empty()) {
        const auto nl = text.find('\n');
        auto line = trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            in_main = line == "[Desktop Entry]";
            continue;
        }
        if (!in_main) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const auto key = trim(line.substr(0, eq));
        const auto value = trim(line.substr(eq + 1));
        if (key == "Hidden") hidden = value == "true" || value == "1";
        if (key == "X-GNOME-Autostart-enabled") switched_off = value == "false" || value == "0";
    }
    // An entry with neither key, or with values other than those matched, counts as active.
    return !hidden && !switched_off;
}

// Creates the missing folders of `path` with 0700, as the base directory rules ask of folders
// that a program creates.
std::optional<std::string> make_folders(const std::string& path) {
    // Each prefix ending before a slash, plus the whole path, is created in turn. For
    // "/home/u/.config/autostart" these are "/home", "/home/u", "/home/u/.config" and then the
    // full path. Starting at 1 skips the empty prefix before the root slash.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string prefix = path.substr(0, pos);
        // EEXIST is expected for folders that are already there, and their modes are left as they
        // are.
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return io_error("cannot create", prefix, errno).message;
        }
    }
    return std::nullopt;
}

// Repeats after short writes and interrupted calls; on failure errno still holds the cause for the
// caller.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Returns 0 or the errno value. Syncing the folder itself makes a rename or unlink in it durable.
int sync_folder(const std::string& folder) {
    const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    const int rc = fsync(dfd) == 0 ? 0 : errno;
    close(dfd);
    return rc;
}

// Temporary file in the same folder, fsync, rename over the entry, fsync of the folder: the
// entry is either the old one or the complete new one, also after a crash or power loss.
std::optional<std::string> write_atomically(const std::string& folder, const std::string& name,
                                            const std::string& text) {
    const std::string path = folder + "/" + name;
    // The temporary name does not end in .desktop, so a session starting meanwhile skips it.
    std::string temp = folder + "/." + name + ".XXXXXX";
    // mkostemp replaces the six X's in place and creates the file with mode 0600, hence the fchmod
    // below.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return io_error("cannot create a file in", folder, errno).message;
    int err = 0;
    if (!write_all(fd, text)) err = errno;
    if (err == 0 && fchmod(fd, 0644) != 0) err = errno;
    if (err == 0 && fsync(fd) != 0) err = errno;
    // Each step runs only while no error is recorded, so err keeps the first failure. close still
    // runs after an earlier failure so the descriptor is not leaked.
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        // Whether the failure came before the rename or at it, the temporary file is still under
        // its own name and is removed.
        unlink(temp.c_str());
        return io_error("cannot write", path, err).message;
    }
    // By now the new entry is already in place; a flush failure is still reported because
    // durability is not assured.
    if (const int serr = sync_folder(folder); serr != 0) {
        return io_error("cannot flush", folder, serr).message;
    }
    return std::nullopt;
}

}  // namespace

// Example: a"b% becomes "a\"b%%" after the first level, and "a\\"b%%" in the file once the
// backslash is doubled. A newline in the argument passes the first level untouched and is written
// as \n.
std::string desktop_exec_argument(std::string_view arg) {
    // Two levels: inside the double quotes of the Exec value, ", `, $ and \ take a backslash;
    // then the key file's own string escapes apply to the whole value, which doubles every
    // backslash. A literal % is a field code unless written %%.
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';

    std::string out;
    for (char c : quoted) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string autostart_entry_text(std::string_view executable) {
    // For /usr/bin/pluvo the Exec line reads Exec="/usr/bin/pluvo" --autostart.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Pluvo\n"
           "Exec=" +
           desktop_exec_argument(executable) +
           " --autostart\n"
           "X-GNOME-Autostart-enabled=true\n";
}

XdgAutostart::XdgAutostart(std::string identifier, std::string executable)
    : identifier_(std::move(identifier)), executable_(std::move(executable)) {}

Result<std::string> XdgAutostart::entry_path() const {
    if (!valid_identifier(identifier_)) {
        return make_error("\"" + identifier_ + "\" cannot name an autostart entry");
    }
    auto home = config_home();
    // The config lookup failed; its error Result has the same type and is passed on as it is.
    if (!home) return home;
    return *home + "/autostart/" + identifier_ + ".desktop";
}

Result<bool> XdgAutostart::start_at_sign_in_enabled() {
    auto path = entry_path();
    if (!path) return make_error(path.error());
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing entry simply means start at sign-in is off. Any other failure, such as a
        // denied permission, is an error.
        if (errno == ENOENT) return false;
        return io_error("cannot read", *path, errno);
    }
    std::string text;
    char buf[4096];
    // Reads to end of file in 4 KiB chunks, retrying interrupted reads.
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            close(fd);
            return io_error("cannot read", *path, err);
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return entry_is_active(text);
}

std::optional<std::string> XdgAutostart::enable_start_at_sign_in() {
    // A relative path would be resolved against whatever folder the session starts in.
    if (executable_.empty() || executable_.front() != '/') {
        return "the program path \"" + executable_ + "\" is not absolute";
    }
    // Desktop entries are UTF-8; a launcher rejects an entry whose Exec is not.
    if (!valid_utf8(executable_) || executable_.find('\0') != std::string::npos) {
        return "the program path \"" + executable_ + "\" cannot be written in a desktop entry";
    }
    auto path = entry_path();
    if (!path) return path.error();
    // entry_path always puts "/autostart/" before the file name, so rfind finds the folder's end.
    const std::string folder = path->substr(0, path->rfind('/'));
    if (auto err = make_folders(folder)) return err;
    return write_atomically(folder, identifier_ + ".desktop", autostart_entry_text(executable_));
}

std::optional<std::string> XdgAutostart::disable_start_at_sign_in() {
    auto path = entry_path();
    if (!path) return path.error();
    if (unlink(path->c_str()) != 0) {
        // No entry, or no folder on the way to it, already means start at sign-in is off.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return io_error("cannot remove", *path, errno).message;
    }
    const std::string folder = path->substr(0, path->rfind('/'));
    // Makes the removal survive a crash, like the folder sync after an atomic write.
    if (const int err = sync_folder(folder); err != 0) {
        return io_error("cannot flush", folder, err).message;
    }
    return std::nullopt;
}

}  // namespace pluvo

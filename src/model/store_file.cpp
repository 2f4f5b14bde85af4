#include "model/store_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "model/log_line.h"
#include "model/store_json.h"
#include "model/utf8.h"

namespace pluvo {
namespace {

std::filesystem::path folder_of(const std::filesystem::path& file) {
    std::filesystem::path dir = file.parent_path();
    return dir.empty() ? std::filesystem::path(".") : dir;
}

// Write, flush, close; the close is checked too because some file systems report write
// errors only there.
bool write_durably(FileOps& ops, int fd, std::string_view bytes) {
    if (fd < 0) return false;
    const bool written = ops.write_all(fd, bytes) && ops.sync(fd);
    const bool closed = ops.close(fd);
    return written && closed;
}

// The rename has put the whole text in place; flushing the folder only makes the rename
// outlast a power cut. File systems that cannot flush a folder answer EINVAL or ENOTSUP: the
// text is there all the same, so that counts as written (once said, not on every save).
bool folder_flushed(FileOps& ops, const std::filesystem::path& dir) {
    const int error = ops.sync_directory(dir);
    if (error == 0) return true;
    if (error != EINVAL && error != ENOTSUP) return false;
    static std::atomic<bool> told{false};
    if (!told.exchange(true)) {
        eprint_line("pluvo: " + dir.string() + " cannot be flushed to disk (" + std::strerror(error) +
                    "); saves there rely on the rename alone");
    }
    return true;
}

// Copies kept before this one stay: each set-aside store goes to the first name not yet taken.
constexpr unsigned kMaxBackups = 1000;

// Puts a set-aside store at the first free backup name through `place` (which fails with
// EEXIST on a taken one) and flushes the folder: the first save after start-up replaces the
// store file itself. The name used, or none.
template <typename Place>
std::optional<std::filesystem::path> set_aside_at_free_name(FileOps& ops, const std::filesystem::path& store_path,
                                                            Place place) {
    for (unsigned n = 0; n < kMaxBackups; ++n) {
        std::filesystem::path bak = store_backup_path(store_path, n);
        if (place(bak)) {
            (void)ops.sync_directory(folder_of(store_path));
            return bak;
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// Keeps the bytes of a store that did not read.
std::optional<std::filesystem::path> keep_copy(FileOps& ops, const std::filesystem::path& store_path,
                                               std::string_view bytes) {
    return set_aside_at_free_name(ops, store_path, [&](const std::filesystem::path& bak) {
        const int fd = ops.create_new(bak);
        if (fd < 0) return false;
        if (write_durably(ops, fd, bytes)) return true;
        errno = EIO;  // not a taken name: no use trying the next one
        return false;
    });
}

// For a file whose bytes we cannot have: move the file itself out of the way.
std::optional<std::filesystem::path> move_aside(FileOps& ops, const std::filesystem::path& store_path) {
    return set_aside_at_free_name(ops, store_path,
                                  [&](const std::filesystem::path& bak) { return ops.rename_new(store_path, bak); });
}

// The one line that says a store was set aside: which file, why, and where it went.
std::string set_aside_line(const std::filesystem::path& store_path, const std::string& why,
                           const std::optional<std::filesystem::path>& kept) {
    const std::string head = "pluvo: " + store_path.string() + " could not be read (" + why + ")";
    if (kept) return head + "; it was set aside as " + kept->string() + " and Pluvo starts afresh";
    return head + ", nor set aside beside it; Pluvo starts afresh";
}

std::string_view without_leading_boms(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    return text;
}

Store load(const std::filesystem::path& store_path, FileOps& ops, std::string& set_aside) {
    ReadOutcome in = ops.read_file(store_path, kMaxStoreFileBytes);
    switch (in.status) {
        case ReadStatus::missing: return Store{};
        case ReadStatus::unreadable:
            set_aside = set_aside_line(store_path, "it is not a file that can be read", move_aside(ops, store_path));
            return Store{};
        case ReadStatus::too_large:
            set_aside = set_aside_line(store_path,
                                       "it is larger than a store may be, " + std::to_string(kMaxStoreFileBytes >> 20) +
                                           " MiB",
                                       move_aside(ops, store_path));
            return Store{};
        case ReadStatus::ok: break;
    }
    if (!is_valid_utf8(in.bytes)) {
        set_aside = set_aside_line(store_path, "it is not UTF-8 text", keep_copy(ops, store_path, in.bytes));
        return Store{};
    }
    Result<Store> read = read_store(without_leading_boms(in.bytes));
    if (!read) {
        // Nothing is shown on screen; the line names the reader's complaint.
        set_aside = set_aside_line(store_path, read.error(), keep_copy(ops, store_path, in.bytes));
        return Store{};
    }
    Store store = std::move(read).value();
    store.settings = normalise_settings(std::move(store.settings));
    return store;
}

}  // namespace

std::filesystem::path store_temp_path(const std::filesystem::path& store_path) {
    std::filesystem::path p = store_path;
    return p.replace_extension("json.tmp");
}

std::filesystem::path store_backup_path(const std::filesystem::path& store_path, unsigned number) {
    std::filesystem::path p = store_path;
    return p.replace_extension(number == 0 ? std::string("json.bak") : "json." + std::to_string(number) + ".bak");
}

Store load_store(const std::filesystem::path& store_path, FileOps& ops, std::string* set_aside) {
    try {
        std::string line;
        Store store = load(store_path, ops, line);
        if (set_aside != nullptr) *set_aside = std::move(line);
        return store;
    } catch (...) {
        // Only an allocation failure can land here; start-up goes on with the defaults.
        return Store{};
    }
}

bool write_store_file(const std::filesystem::path& store_path, std::string_view text,
                      FileOps& ops) {
    if (text.size() > kMaxStoreWriteBytes) {
        errno = EFBIG;
        return false;
    }
    try {
        if (!store_path.parent_path().empty() && !ops.create_directories(store_path.parent_path())) {
            return false;
        }
        const std::filesystem::path tmp = store_temp_path(store_path);
        if (!write_durably(ops, ops.open_for_write(tmp), text)) return false;
        if (!ops.rename(tmp, store_path)) return false;
        return folder_flushed(ops, folder_of(store_path));
    } catch (...) {
        return false;
    }
}

}  // namespace pluvo

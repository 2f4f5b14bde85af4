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

// Keeps the bytes of a store that is still in use. A copy cut short (a full disk) is removed:
// it is not the store, and it would take the next name.
std::optional<std::filesystem::path> keep_copy(FileOps& ops, const std::filesystem::path& store_path,
                                               std::string_view bytes) {
    return set_aside_at_free_name(ops, store_path, [&](const std::filesystem::path& bak) {
        const int fd = ops.create_new(bak);
        if (fd < 0) return false;
        if (write_durably(ops, fd, bytes)) return true;
        const int error = errno != 0 && errno != EEXIST ? errno : EIO;
        (void)ops.remove(bak);
        errno = error;  // not a taken name: no use trying the next one
        return false;
    });
}

// Moves the store file itself out of the way: a rename needs no space, and the store stays
// whole, whatever it holds.
std::optional<std::filesystem::path> move_aside(FileOps& ops, const std::filesystem::path& store_path) {
    return set_aside_at_free_name(ops, store_path,
                                  [&](const std::filesystem::path& bak) { return ops.rename_new(store_path, bak); });
}

std::string reason_of(int error) {
    return error == EEXIST ? std::to_string(kMaxBackups) + " copies are there already" : std::strerror(error);
}

// The one line that says a store was set aside: which file, why, and where it went; or that
// it stays where it is, untouched, for as long as this run lasts.
std::string set_aside_line(const std::filesystem::path& store_path, const std::string& why,
                           const std::optional<std::filesystem::path>& kept, int error) {
    const std::string head = "pluvo: " + store_path.string() + " could not be read (" + why + ")";
    if (kept) return head + "; it was set aside as " + kept->string() + " and Pluvo starts afresh";
    return head + ", nor set aside beside it (" + reason_of(error) +
           "); Pluvo starts afresh, writes nothing over it and keeps its changes in memory until it ends";
}

std::string_view without_leading_boms(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    return text;
}

// A store that gave no Store: moved aside, or else kept from every write. Nothing is shown
// on screen; the line says why.
Store start_afresh(const std::filesystem::path& store_path, FileOps& ops, const std::string& why,
                   std::string& set_aside, StoreKeeping& keeping) {
    errno = 0;
    const std::optional<std::filesystem::path> kept = move_aside(ops, store_path);
    const int error = errno != 0 ? errno : EIO;
    set_aside = set_aside_line(store_path, why, kept, error);
    if (!kept) keeping.writeNothing = true;
    return Store{};
}

// What a store that read holds beyond what this program writes back, or empty.
std::string beyond_what_is_kept(const Store& store, const std::string& skipped) {
    if (store.version > kStoreVersion) {
        return "it was written by a newer Pluvo (format " + std::to_string(store.version) + "; this one knows " +
               std::to_string(kStoreVersion) + ")";
    }
    if (!skipped.empty()) return "it holds " + skipped + ", which this Pluvo does not know";
    return {};
}

Store load(const std::filesystem::path& store_path, FileOps& ops, std::string& set_aside, StoreKeeping& keeping) {
    ReadOutcome in = ops.read_file(store_path, kMaxStoreFileBytes);
    switch (in.status) {
        case ReadStatus::missing: return Store{};
        case ReadStatus::unreadable:
            return start_afresh(store_path, ops, "it is not a file that can be read", set_aside, keeping);
        case ReadStatus::too_large:
            return start_afresh(store_path, ops,
                                "it is larger than a store may be, " + std::to_string(kMaxStoreFileBytes >> 20) + " MiB",
                                set_aside, keeping);
        case ReadStatus::ok: break;
    }
    if (!is_valid_utf8(in.bytes)) return start_afresh(store_path, ops, "it is not UTF-8 text", set_aside, keeping);
    std::string skipped;
    Result<Store> read = read_store(without_leading_boms(in.bytes), &skipped);
    if (!read) return start_afresh(store_path, ops, read.error(), set_aside, keeping);
    Store store = std::move(read).value();
    store.settings = normalise_settings(std::move(store.settings));
    keeping.why = beyond_what_is_kept(store, skipped);
    if (!keeping.why.empty()) keeping.copyFirst = std::move(in.bytes);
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

Store load_store(const std::filesystem::path& store_path, FileOps& ops, std::string* set_aside,
                 StoreKeeping* keeping) {
    StoreKeeping keep;
    try {
        std::string line;
        Store store = load(store_path, ops, line, keep);
        if (set_aside != nullptr) *set_aside = std::move(line);
        if (keeping != nullptr) *keeping = std::move(keep);
        return store;
    } catch (...) {
        // Only an allocation failure can land here; start-up goes on with the defaults, and
        // what is there is not written over.
        if (keeping != nullptr) keeping->writeNothing = true;
        return Store{};
    }
}

bool clear_to_write(const std::filesystem::path& store_path, StoreKeeping& keeping, std::string& line,
                    FileOps& ops) {
    line.clear();
    if (keeping.writeNothing) return false;
    if (keeping.copyFirst.empty()) return true;
    try {
        errno = 0;
        const std::optional<std::filesystem::path> kept = keep_copy(ops, store_path, keeping.copyFirst);
        const std::string head = "pluvo: " + store_path.string() + ": " + keeping.why;
        if (kept) {
            line = head + "; a copy of it was kept as " + kept->string() + " before Pluvo wrote over it";
            keeping.copyFirst = std::string();
            return true;
        }
        if (!keeping.copyFailureTold) {
            keeping.copyFailureTold = true;
            line = head + ", and no copy of it can be kept beside it (" + reason_of(errno != 0 ? errno : EIO) +
                   "); Pluvo does not write over it: changes stay in memory, and the copy is tried again at each change";
        }
    } catch (...) {
        // Out of memory for a path or a line: not written over all the same.
    }
    return false;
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

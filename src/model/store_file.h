#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "model/file_ops.h"
#include "model/records.h"

namespace pluvo {

// The largest store text written. A day would need some 200,000 drinks to come near it; a
// save past it is refused (the store stays in memory and the next smaller one is saved), so
// every file written here reads back, also in copies of the program that read no more.
inline constexpr std::size_t kMaxStoreWriteBytes = 8U * 1024U * 1024U;
// A store file above this size is not parsed: parsing an arbitrary amount of JSON into memory
// is no way to start up. Well above what is written, so files that older copies wrote past
// the write limit still read.
inline constexpr std::size_t kMaxStoreFileBytes = 4U * kMaxStoreWriteBytes;

// "pluvo.json" -> "pluvo.json.tmp".
std::filesystem::path store_temp_path(const std::filesystem::path& store_path);
// The recovery copies: "pluvo.json.bak" first, then "pluvo.json.1.bak", "pluvo.json.2.bak"...
std::filesystem::path store_backup_path(const std::filesystem::path& store_path, unsigned number = 0);

// What the store file found at start-up asks of every write over it, so that nothing of it is
// lost: it stays whole until a copy of it is kept.
struct StoreKeeping {
    // The bytes of a store that read but held what this program does not keep (keys it does
    // not know, a newer format): copied aside before the first write over the file. Empty
    // once copied, or when there is nothing to keep.
    std::string copyFirst;
    std::string why;  // what it held, for the lines that name the copy
    bool copyFailureTold = false;
    // A store that could not be read could not be moved aside either: nothing is written over
    // it for the rest of the run.
    bool writeNothing = false;
};

// The start-up load. Never fails and never throws: whatever is at the path, the result is
// a usable Store, with its settings normalised when the file was read. A file that is
// there but does not give a Store is never lost: it is moved to the first backup path not yet
// taken (a rename, which needs no space); an earlier copy is never replaced. Where it cannot
// be moved, `keeping` (when given) says to write nothing over it. A store that reads but
// holds what this program would drop, or comes from a newer one, is left where it is and
// `keeping` gets its bytes, to be copied aside before the first write.
// `set_aside`, when given, gets the line for standard error that names the file, why it was
// set aside and where it went; otherwise it is made empty.
Store load_store(const std::filesystem::path& store_path, FileOps& ops = default_file_ops(),
                 std::string* set_aside = nullptr, StoreKeeping* keeping = nullptr);

// Called before each write over the store file: true when the write may go ahead. A store
// that is to be copied first is copied to the first backup path not yet taken (a partial copy
// is removed again); `line` then gets the line that names the copy, or, the first time the
// copy fails, the line that says the store is not written over. Otherwise `line` is empty.
bool clear_to_write(const std::filesystem::path& store_path, StoreKeeping& keeping, std::string& line,
                    FileOps& ops = default_file_ops());

// Replaces the store file with `text`: parent folders, the temporary file written and
// flushed to disk, a replacing rename, then the folder flushed so that the rename lasts.
// The first failing step ends the write and leaves the old file in place; a text over
// kMaxStoreWriteBytes is refused before any step (errno EFBIG). True when the text is in
// place: every step succeeded, or only the folder's flush was refused as unsupported.
bool write_store_file(const std::filesystem::path& store_path, std::string_view text,
                      FileOps& ops = default_file_ops());

}  // namespace pluvo

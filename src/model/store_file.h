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

// The start-up load. Never fails and never throws: whatever is at the path, the result is
// a usable Store, with its settings normalised when the file was read. A file that is
// there but does not give a Store is never lost: its bytes are copied to the first backup
// path not yet taken when they can be read, and otherwise (also when it is over
// kMaxStoreFileBytes) the file itself is moved there; an earlier copy is never replaced.
// Then `set_aside`, when given, gets the line for standard error that names the file, why it
// was set aside and where it went; otherwise it is made empty.
Store load_store(const std::filesystem::path& store_path, FileOps& ops = default_file_ops(),
                 std::string* set_aside = nullptr);

// Replaces the store file with `text`: parent folders, the temporary file written and
// flushed to disk, a replacing rename, then the folder flushed so that the rename lasts.
// The first failing step ends the write and leaves the old file in place; a text over
// kMaxStoreWriteBytes is refused before any step (errno EFBIG). True when the text is in
// place: every step succeeded, or only the folder's flush was refused as unsupported.
bool write_store_file(const std::filesystem::path& store_path, std::string_view text,
                      FileOps& ops = default_file_ops());

}  // namespace pluvo

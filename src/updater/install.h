#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace pluvo {

// Puts `bytes` in place of the program file at `program`: writes them to a new private file
// in the same folder, flushes it, makes it executable and renames it over the program, so the
// program file is at every moment either the old one or the whole new one. The running
// process keeps its old image until it starts again. The error text on failure, when the
// program file is untouched.
//
// While it writes, the new file is locked (flock), so that a copy of the program starting
// meanwhile leaves it alone (see remove_update_debris).
std::optional<std::string> replace_program_file(const std::filesystem::path& program,
                                                std::span<const uint8_t> bytes);

// Removes what an install that never finished (the program ended while writing) left beside
// `program`: files named "." + its name + ".update-" and six letters or digits, that are
// regular files of this user and that nobody holds locked. Links are never followed, and
// nothing else is touched. Returns how many were removed.
std::size_t remove_update_debris(const std::filesystem::path& program);

}  // namespace pluvo

#pragma once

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
std::optional<std::string> replace_program_file(const std::filesystem::path& program,
                                                std::span<const uint8_t> bytes);

}  // namespace pluvo

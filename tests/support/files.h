#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pluvo::testing {

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Writes the bytes over whatever the file held, making its parent folders first.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pluvo::testing

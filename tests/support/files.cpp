/*
 * Whole-file helpers for tests that report no errors: an unreadable file reads as empty, and a
 * write that cannot open its file writes nothing.
 */
#include "support/files.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace pluvo::testing {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ignored;
    // Folder errors are ignored; the open below then fails quietly.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace pluvo::testing

#pragma once

#include <filesystem>
#include <string_view>

namespace pluvo::testing {

// A fresh folder under the system's temporary folder (pluvo-<name>-XXXXXX), removed with
// everything in it when the object goes. Throws when no folder can be made.
class TempDir {
public:
    explicit TempDir(std::string_view name = "test");
    // The same folder every time for the running test of this run
    // (pluvo-<name>-<run id>-<test>), made afresh: the child of a "threadsafe" death test,
    // which runs the fixture again, writes where its parent looks.
    struct SameForTheTest {};
    TempDir(std::string_view name, SameForTheTest);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace pluvo::testing

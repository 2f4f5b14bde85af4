/*
 * Makes temporary folders for tests. One constructor uses a unique mkdtemp name. The other uses a
 * name fixed by the run id and the current test, so a death test's child finds its parent's
 * folder. The destructor removes either tree and ignores any errors.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/run_id.h"

namespace pluvo::testing {

TempDir::TempDir(std::string_view name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("pluvo-" + std::string(name) + "-XXXXXX")).string();
    // mkdtemp fills the XXXXXX in `pattern` in place, so the buffer then holds the made path.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempDir::TempDir(std::string_view name, SameForTheTest) {
    // A parameterised test's name holds a slash; the folder stays one level deep.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '-');
    path_ = std::filesystem::temp_directory_path() /
            ("pluvo-" + std::string(name) + "-" + run_id() + "-" + test);
    // Anything left from an earlier run of this fixture is cleared first.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace pluvo::testing

/*
 * Checks format_volume's text for millilitre and ounce settings over a table of amounts. A second
 * test checks that its decimal mark stays a point when the process's numeric locale uses a comma.
 */
#include "tray/format_volume.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

struct Case {
    Unit unit;
    uint32_t ml;
    const char* text;
};

class FormatVolume : public ::testing::TestWithParam<Case> {};

TEST_P(FormatVolume, Writes) {
    Settings s;
    s.unit = GetParam().unit;
    EXPECT_EQ(format_volume(s, GetParam().ml), GetParam().text);
}

// The rows show the rules. Below 1000 ml stays in ml. From 1000 ml it is litres with one decimal,
// with ".0" dropped: 1000 gives "1 L" and 1999 gives "2 L". Ounce values below 296 ml keep one
// decimal even at "10.0 oz", while 296 ml and up give whole ounces.
INSTANTIATE_TEST_SUITE_P(
    Amounts, FormatVolume,
    ::testing::Values(
        Case{Unit::ml, 0, "0 ml"}, Case{Unit::ml, 250, "250 ml"}, Case{Unit::ml, 999, "999 ml"},
        Case{Unit::ml, 1000, "1 L"}, Case{Unit::ml, 1234, "1.2 L"}, Case{Unit::ml, 1250, "1.2 L"},
        Case{Unit::ml, 1350, "1.4 L"}, Case{Unit::ml, 1500, "1.5 L"}, Case{Unit::ml, 1750, "1.8 L"},
        Case{Unit::ml, 1999, "2 L"}, Case{Unit::ml, 2000, "2 L"}, Case{Unit::ml, 2250, "2.2 L"},
        Case{Unit::ml, 4294967295u, "4294967.3 L"}, Case{Unit::oz, 0, "0.0 oz"},
        Case{Unit::oz, 150, "5.1 oz"}, Case{Unit::oz, 250, "8.5 oz"},
        Case{Unit::oz, 295, "10.0 oz"}, Case{Unit::oz, 296, "10 oz"}, Case{Unit::oz, 88, "3.0 oz"},
        Case{Unit::oz, 500, "17 oz"}, Case{Unit::oz, 1500, "51 oz"}));

TEST(FormatVolumeLocale, IgnoresTheProcessLocale) {
    // The desktop program runs in the user's locale (GTK sets it), where the decimal mark may
    // be a comma. Build a German locale of our own when the system has none installed.
    const testing::TempDir dir{"locale"};
    // Starts empty and restores LOCPATH only if it is set below.
    testing::EnvGuard locale_path;
    const std::string build =
        "localedef -i de_DE -f UTF-8 " + (dir.path() / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    // When localedef fails, LOCPATH is left alone and an installed de_DE locale is tried instead.
    if (std::system(build.c_str()) == 0) locale_path.set("LOCPATH", dir.path().string());
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale's returned text may be overwritten by the next call, so it is copied.
    const std::string saved = before ? before : "C";
    const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    char probe[16] = "";
    // Printing 1.5 under the locale shows the comma is really in force.
    if (german) std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    Settings ml;
    Settings oz;
    oz.unit = Unit::oz;
    const std::string litres = format_volume(ml, 1500);
    const std::string ounces = format_volume(oz, 150);
    // Restored before any skip or assertion can return early, so later tests never run in this
    // locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!german) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    ASSERT_STREQ(probe, "1,5");  // the locale is in force
    EXPECT_EQ(litres, "1.5 L");
    EXPECT_EQ(ounces, "5.1 oz");
}

}  // namespace
}  // namespace pluvo

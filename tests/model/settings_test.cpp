/*
 * Tests normalise_settings, which repairs each field of Settings into its allowed range. Each
 * table case starts from default_settings and applies its given change. The expected result comes
 * from applying a second change to a copy of that input, so every field a case does not name must
 * come through unchanged. Other tests check the default values, that the defaults are already
 * normal, that ill-formed UTF-8 does not break normalising, and that a day's intake sums in 64
 * bits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "model/records.h"

namespace pluvo {
namespace {

// expected is a change on top of the input rather than a whole Settings; an empty change means
// normalising must leave the input as it is.
struct NormaliseCase {
    const char* name;
    std::function<void(Settings&)> given;
    std::function<void(Settings&)> expected;  // applied to the input to get the answer
};

// Names the case in failure output instead of dumping its bytes.
void PrintTo(const NormaliseCase& c, std::ostream* os) {
    *os << c.name;
}

class NormaliseTable : public testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseTable, RepairsIntoLimits) {
    const NormaliseCase& c = GetParam();
    Settings in = default_settings();
    c.given(in);
    Settings want = in;
    c.expected(want);
    EXPECT_EQ(normalise_settings(in), want);
}

// Names are trimmed of Unicode white space and then cut to 20 characters. Twenty of this four-byte
// emoji, 80 bytes, stay whole, and a space that lands twentieth survives the cut. U+200B is not
// trimmed, and a name left empty becomes Pluvo.
const std::string kEmoji = "\xF0\x9F\x92\xA7";  // U+1F4A7, four bytes

// Appends s n times; n of 0 or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Numbers are clamped: the goal to 500 through 6000, each glass and quickMl to 30 through 1500,
// and the interval to 15 through 240. petSpot is clamped to 0 through 1, and a NaN or infinite
// value returns to the default 0.62. The island side may only be top or left, others become top,
// and petSide is not touched. A shortcut of only spaces or over 48 bytes becomes the default;
// otherwise it is kept with its spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseTable,
    testing::Values(
        NormaliseCase{"goal0", [](Settings& s) { s.goalMl = 0; }, [](Settings& s) { s.goalMl = 500; }},
        NormaliseCase{"goal499", [](Settings& s) { s.goalMl = 499; },
                      [](Settings& s) { s.goalMl = 500; }},
        NormaliseCase{"goal500", [](Settings& s) { s.goalMl = 500; }, [](Settings&) {}},
        NormaliseCase{"goal6000", [](Settings& s) { s.goalMl = 6000; }, [](Settings&) {}},
        NormaliseCase{"goal6001", [](Settings& s) { s.goalMl = 6001; },
                      [](Settings& s) { s.goalMl = 6000; }},
        NormaliseCase{"startPastLastHourPullsEndAlong",
                      [](Settings& s) {
                          // The start is capped at 1380, and the end is then raised to 30 minutes
                          // after it: 1380 + 30 = 1410.
                          s.workStartMin = 1400;
                          s.workEndMin = 1000;
                      },
                      [](Settings& s) {
                          s.workStartMin = 1380;
                          s.workEndMin = 1410;
                      }},
        NormaliseCase{"endTooCloseToStart",
                      [](Settings& s) {
                          // An end less than 30 minutes after the start moves to start + 30: 600 +
                          // 30 = 630.
                          s.workStartMin = 600;
                          s.workEndMin = 610;
                      },
                      [](Settings& s) { s.workEndMin = 630; }},
        NormaliseCase{"endPastMidnight", [](Settings& s) { s.workEndMin = 2000; },
                      [](Settings& s) { s.workEndMin = 1440; }},
        NormaliseCase{"shortestDayStays",
                      [](Settings& s) {
                          // Exactly 30 minutes is the shortest day allowed, even one starting at
                          // minute 0.
                          s.workStartMin = 0;
                          s.workEndMin = 30;
                      },
                      [](Settings&) {}},
        NormaliseCase{"extremeTimes",
                      [](Settings& s) {
                          // Both are capped: the start at 1380 and the end at 1440, which already
                          // lies 60 minutes past the start.
                          s.workStartMin = 65535;
                          s.workEndMin = 65535;
                      },
                      [](Settings& s) {
                          s.workStartMin = 1380;
                          s.workEndMin = 1440;
                      }},
        NormaliseCase{"glasses", [](Settings& s) { s.glasses = {0, 2000, 250}; },
                      [](Settings& s) { s.glasses = {30, 1500, 250}; }},
        NormaliseCase{"quickMl", [](Settings& s) { s.quickMl = 10; },
                      [](Settings& s) { s.quickMl = 30; }},
        NormaliseCase{"quickMlHigh", [](Settings& s) { s.quickMl = 4000000000U; },
                      [](Settings& s) { s.quickMl = 1500; }},
        NormaliseCase{"interval0", [](Settings& s) { s.intervalMin = 0; },
                      [](Settings& s) { s.intervalMin = 15; }},
        NormaliseCase{"interval241", [](Settings& s) { s.intervalMin = 241; },
                      [](Settings& s) { s.intervalMin = 240; }},
        NormaliseCase{"spotNaN",
                      [](Settings& s) { s.petSpot = std::numeric_limits<double>::quiet_NaN(); },
                      [](Settings& s) { s.petSpot = 0.62; }},
        NormaliseCase{"spotInf",
                      [](Settings& s) { s.petSpot = std::numeric_limits<double>::infinity(); },
                      [](Settings& s) { s.petSpot = 0.62; }},
        NormaliseCase{"spotMinusInf",
                      [](Settings& s) { s.petSpot = -std::numeric_limits<double>::infinity(); },
                      [](Settings& s) { s.petSpot = 0.62; }},
        NormaliseCase{"spotNegative", [](Settings& s) { s.petSpot = -0.5; },
                      [](Settings& s) { s.petSpot = 0.0; }},
        NormaliseCase{"spotAboveOne", [](Settings& s) { s.petSpot = 1.5; },
                      [](Settings& s) { s.petSpot = 1.0; }},
        NormaliseCase{"spotZero", [](Settings& s) { s.petSpot = 0.0; }, [](Settings&) {}},
        NormaliseCase{"spotOne", [](Settings& s) { s.petSpot = 1.0; }, [](Settings&) {}},
        NormaliseCase{"islandRight", [](Settings& s) { s.islandSide = Side::right; },
                      [](Settings& s) { s.islandSide = Side::top; }},
        NormaliseCase{"islandBottom", [](Settings& s) { s.islandSide = Side::bottom; },
                      [](Settings& s) { s.islandSide = Side::top; }},
        NormaliseCase{"islandLeft", [](Settings& s) { s.islandSide = Side::left; },
                      [](Settings&) {}},
        NormaliseCase{"petSideUntouched", [](Settings& s) { s.petSide = Side::bottom; },
                      [](Settings&) {}},
        NormaliseCase{"nameTrimmed", [](Settings& s) { s.petName = "  Ada  "; },
                      [](Settings& s) { s.petName = "Ada"; }},
        NormaliseCase{"nameUnicodeSpaces",
                      // U+3000 before, U+00A0 and U+2029 after; U+200B is not white space
                      [](Settings& s) { s.petName = "\xE3\x80\x80" "Bo\xC2\xA0\xE2\x80\xA9"; },
                      [](Settings& s) { s.petName = "Bo"; }},
        NormaliseCase{"zeroWidthSpaceKept", [](Settings& s) { s.petName = "\xE2\x80\x8B"; },
                      [](Settings&) {}},
        NormaliseCase{"nameOnlySpaces", [](Settings& s) { s.petName = "     "; },
                      [](Settings& s) { s.petName = "Pluvo"; }},
        NormaliseCase{"nameEmpty", [](Settings& s) { s.petName = ""; },
                      [](Settings& s) { s.petName = "Pluvo"; }},
        NormaliseCase{"name25", [](Settings& s) { s.petName = "abcdefghijklmnopqrstuvwxy"; },
                      [](Settings& s) { s.petName = "abcdefghijklmnopqrst"; }},
        NormaliseCase{"twentiethIsSpaceKept",
                      [](Settings& s) { s.petName = "abcdefghijklmnopqrs tuv"; },
                      [](Settings& s) { s.petName = "abcdefghijklmnopqrs "; }},
        NormaliseCase{"twentyEmoji", [](Settings& s) { s.petName = repeat(kEmoji, 20); },
                      [](Settings&) {}},
        NormaliseCase{"twentyOneEmoji", [](Settings& s) { s.petName = repeat(kEmoji, 21); },
                      [](Settings& s) { s.petName = repeat(kEmoji, 20); }},
        NormaliseCase{"skin30", [](Settings& s) { s.skin = std::string(30, 'a'); },
                      [](Settings& s) { s.skin = std::string(24, 'a'); }},
        NormaliseCase{"skinCutBeforeTwoByteChar",
                      [](Settings& s) { s.skin = std::string(23, 'a') + "\xC3\xA9"; },
                      [](Settings& s) { s.skin = std::string(23, 'a'); }},
        NormaliseCase{"hatCutBeforeEmoji",
                      [](Settings& s) { s.hat = std::string(22, 'h') + kEmoji + "x"; },
                      [](Settings& s) { s.hat = std::string(22, 'h'); }},
        NormaliseCase{"skinCutAtEmojisFourthByte",
                      [](Settings& s) { s.skin = std::string(21, 's') + kEmoji; },
                      [](Settings& s) { s.skin = std::string(21, 's'); }},
        NormaliseCase{"skinExactly24", [](Settings& s) { s.skin = std::string(24, 'z'); },
                      [](Settings&) {}},
        NormaliseCase{"shortcutSpaces", [](Settings& s) { s.shortcut = "   "; },
                      [](Settings& s) { s.shortcut = "Control+Alt+KeyW"; }},
        NormaliseCase{"shortcut48", [](Settings& s) { s.shortcut = std::string(48, 'K'); },
                      [](Settings&) {}},
        NormaliseCase{"shortcut49", [](Settings& s) { s.shortcut = std::string(49, 'K'); },
                      [](Settings& s) { s.shortcut = "Control+Alt+KeyW"; }},
        NormaliseCase{"shortcutKeepsItsSpaces",
                      [](Settings& s) { s.shortcut = " Control+Shift+KeyD "; },
                      [](Settings&) {}}),
    [](const testing::TestParamInfo<NormaliseCase>& p) { return std::string(p.param.name); });

// The values the table's cases start from, among them a working day from minute 540 to 1080, 9:00
// to 18:00.
TEST(Settings, DefaultsAreTheTableValues) {
    const Settings s = default_settings();
    EXPECT_EQ(s.goalMl, 1500U);
    EXPECT_EQ(s.workStartMin, 540);
    EXPECT_EQ(s.workEndMin, 1080);
    EXPECT_EQ(s.glasses, (std::array<uint32_t, 3>{150, 250, 500}));
    EXPECT_EQ(s.petSpot, 0.62);
    EXPECT_EQ(s.petName, "Pluvo");
    EXPECT_EQ(s.shortcut, "Control+Alt+KeyW");
}

// The defaults already lie inside every limit, so normalising returns them unchanged.
TEST(Settings, NormalisingTheDefaultsChangesNothing) {
    EXPECT_EQ(normalise_settings(default_settings()), default_settings());
}

// Settings is default-constructed here rather than taken from default_settings, and only a
// non-empty name and a skin of at most 24 bytes are expected, not exact text.
TEST(Settings, IllFormedUtf8NameDoesNotBreakNormalising) {
    Settings s;
    s.petName = std::string("\xFF\xFE ok ") + std::string(40, '\x80');
    // Skin and hat are cut to at most 24 bytes without splitting a character, so a character that
    // crosses byte 24 goes whole. 23 letters plus a two-byte character keep 23 letters, and 21
    // letters plus a four-byte emoji keep 21.
    s.skin = std::string(23, 'a') + "\xF0\x9F";  // a cut-off character at the end
    const Settings n = normalise_settings(s);
    EXPECT_FALSE(n.petName.empty());
    EXPECT_LE(n.skin.size(), 24U);
}

// Two entries of 4,000,000,000 each total 8,000,000,000, past the 4,294,967,295 a 32-bit unsigned
// holds, so the sum must be kept in 64 bits; an empty day gives 0.
TEST(DayIntake, SumsPastWhatThirtyTwoBitsHold) {
    Day day;
    EXPECT_EQ(day_intake(day), 0U);
    day.entries = {{1, 4000000000U, DrinkKind::water}, {2, 4000000000U, DrinkKind::tea}};
    EXPECT_EQ(day_intake(day), 8000000000ULL);
}

}  // namespace
}  // namespace pluvo

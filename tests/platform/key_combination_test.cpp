/*
 * Tests parsing accelerator text such as Control+Alt+KeyW into modifier bits and a key code, the
 * canonical text written back, combination ids, and kernel key numbers for codes. parse_shortcut
 * accepts modifier aliases in any letter case and any order, but key codes are case-sensitive and
 * exactly one must come last. A parsed result must equal make_combination for the same bits and
 * code.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/global_shortcut.h"
#include "platform/key_combination.h"

namespace pluvo {
namespace {

// modifiers is the OR of the kMod flags.
struct ParseCase {
    std::string text;
    uint8_t modifiers;
    std::string code;
};

class ParseShortcut : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseShortcut, GivesTheCombination) {
    const auto& c = GetParam();
    auto combo = parse_shortcut(c.text);
    ASSERT_TRUE(combo.ok()) << combo.error();
    EXPECT_EQ(combo->modifiers, c.modifiers);
    EXPECT_EQ(combo->code, c.code);
    EXPECT_EQ(*combo, make_combination(c.modifiers, c.code));
}

// Control+Alt+Shift+Super gives 15, so the four flags fill the low four bits. CommandOrControl and
// CmdOrCtrl mean Control, Cmd, Command and meta mean Super, and Option means Alt. A modifier named
// twice counts once.
INSTANTIATE_TEST_SUITE_P(
    Accelerators, ParseShortcut,
    ::testing::Values(ParseCase{"Control+Alt+KeyW", kModControl | kModAlt, "KeyW"},
                      ParseCase{"ctrl+ALT+KeyW", kModControl | kModAlt, "KeyW"},
                      ParseCase{"Alt+Control+KeyW", kModControl | kModAlt, "KeyW"},
                      ParseCase{"Control+Ctrl+KeyA", kModControl, "KeyA"},
                      ParseCase{"CommandOrControl+Shift+F5", kModControl | kModShift, "F5"},
                      ParseCase{"CmdOrCtrl+Option+Space", kModControl | kModAlt, "Space"},
                      ParseCase{"Super+Digit1", kModSuper, "Digit1"},
                      ParseCase{"meta+Digit1", kModSuper, "Digit1"},
                      ParseCase{"Cmd+Digit1", kModSuper, "Digit1"},
                      ParseCase{"Command+Shift+Backquote", kModShift | kModSuper, "Backquote"},
                      ParseCase{"Control+Alt+Shift+Super+F24", 15, "F24"},
                      ParseCase{"Alt+ArrowUp", kModAlt, "ArrowUp"},
                      ParseCase{"Control+Enter", kModControl, "Enter"},
                      ParseCase{"F12", 0, "F12"}));

struct BadCase {
    std::string text;
    std::string error;
};

class ParseShortcutError : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseShortcutError, SaysWhatIsWrong) {
    auto combo = parse_shortcut(GetParam().text);
    ASSERT_FALSE(combo.ok());
    EXPECT_EQ(combo.error(), GetParam().error);
}

// Key codes match only in exact case, and ShiftLeft and AltGr are not accepted as codes. Each
// message quotes the whole input text.
INSTANTIATE_TEST_SUITE_P(
    Accelerators, ParseShortcutError,
    ::testing::Values(
        BadCase{"", "the shortcut is empty"},
        BadCase{"Control+Alt", "the shortcut \"Control+Alt\" has no key"},
        BadCase{"Control+Alt+W", "unknown key code \"W\" in \"Control+Alt+W\""},
        BadCase{"Control+Alt+keyw", "unknown key code \"keyw\" in \"Control+Alt+keyw\""},
        BadCase{"AltGr+KeyW", "unknown key code \"AltGr\" in \"AltGr+KeyW\""},
        BadCase{"Control+ShiftLeft", "unknown key code \"ShiftLeft\" in \"Control+ShiftLeft\""},
        BadCase{"Control+KeyA+KeyB",
                "the shortcut \"Control+KeyA+KeyB\" has more than one key: KeyA and KeyB"},
        BadCase{"KeyW+Control", "the key KeyW must come last in \"KeyW+Control\""},
        BadCase{"Control++KeyW", "the shortcut \"Control++KeyW\" has an empty part"},
        BadCase{"Control+Alt+", "the shortcut \"Control+Alt+\" has an empty part"}));

TEST(KeyCombination, TextIsCanonical) {
    auto combo = parse_shortcut("shift+super+alt+ctrl+KeyQ");
    ASSERT_TRUE(combo.ok());
    // Modifiers are written in the fixed order Control, Alt, Shift, Super, whatever order the
    // input used.
    EXPECT_EQ(accelerator_text(*combo), "Control+Alt+Shift+Super+KeyQ");
    EXPECT_EQ(shortcut_taken_message(*combo),
              "the keys Control+Alt+Shift+Super+KeyQ are already grabbed by another program");
}

// Combinations are looked up by id, so distinct combinations must not share one.
TEST(KeyCombination, IdsAreStableAndDistinct) {
    // 26 letters, 10 digits, 24 function keys and 12 named keys give 72 codes. Times 16 modifier
    // sets, that is 1152 ids that must all differ.
    std::vector<std::string> codes;
    for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) codes.push_back(std::string("Digit") + c);
    for (int f = 1; f <= 24; ++f) codes.push_back(std::string("F").append(std::to_string(f)));
    for (const char* c : {"Space", "Comma", "Period", "Slash", "Semicolon", "Quote", "BracketLeft",
                          "BracketRight", "Backslash", "Minus", "Equal", "Backquote"}) {
        codes.emplace_back(c);
    }
    std::set<uint32_t> ids;
    for (const auto& code : codes) {
        for (uint8_t mods = 0; mods < 16; ++mods) {
            const auto combo = make_combination(mods, code);
            EXPECT_EQ(combo.id, make_combination(mods, code).id);
            ids.insert(combo.id);
        }
    }
    EXPECT_EQ(ids.size(), codes.size() * 16);
}

TEST(KeyCombination, UnknownModifierBitsAreDropped) {
    // Dropping the high four bits of 0xF3 leaves the same combination as Control|Alt.
    EXPECT_EQ(make_combination(0xF3, "KeyW"), make_combination(kModControl | kModAlt, "KeyW"));
}

// The kernel's numbers for a few keys, so a shortcut lands on the same physical key.
TEST(KeyCombination, PhysicalKeyCodes) {
    // Codes map to the kernel's numbers, F13 is 183, and the modifier key ControlLeft gives no
    // number.
    EXPECT_EQ(linux_key_code("KeyW"), 17);
    EXPECT_EQ(linux_key_code("KeyQ"), 16);
    EXPECT_EQ(linux_key_code("Digit0"), 11);
    EXPECT_EQ(linux_key_code("Space"), 57);
    EXPECT_EQ(linux_key_code("F12"), 88);
    EXPECT_EQ(linux_key_code("F13"), 183);
    EXPECT_EQ(linux_key_code("ArrowUp"), 103);
    EXPECT_EQ(linux_key_code("ControlLeft"), std::nullopt);
}

}  // namespace
}  // namespace pluvo

/*
 * Turns shortcut text such as "Ctrl+Shift+KeyA" into a KeyCombination of modifier bits, one web
 * key code and a hashed id, and formats a combination back as text. parse_shortcut checks each
 * part against the modifier names and the key table. make_combination is the one place that masks
 * the modifier bits and derives the id, so a parsed combination and one built directly compare
 * equal. accelerator_text and shortcut_taken_message only read a finished combination.
 */
#include "platform/key_combination.h"

#include <array>
#include <utility>
#include <vector>

namespace pluvo {
namespace {

// One row of the key table: the web key code and its kernel number.
struct KeyPlace {
    std::string_view code;
    uint16_t linux_code;
};

// Physical keys by web key code. The numbers are the kernel's key codes for the positions
// of a PC keyboard; X servers on Linux number the same keys 8 higher.
constexpr std::array kKeys{
    KeyPlace{"Escape", 1},
    KeyPlace{"Digit1", 2},
    KeyPlace{"Digit2", 3},
    KeyPlace{"Digit3", 4},
    KeyPlace{"Digit4", 5},
    KeyPlace{"Digit5", 6},
    KeyPlace{"Digit6", 7},
    KeyPlace{"Digit7", 8},
    KeyPlace{"Digit8", 9},
    KeyPlace{"Digit9", 10},
    KeyPlace{"Digit0", 11},
    KeyPlace{"Minus", 12},
    KeyPlace{"Equal", 13},
    KeyPlace{"Backspace", 14},
    KeyPlace{"Tab", 15},
    KeyPlace{"KeyQ", 16},
    KeyPlace{"KeyW", 17},
    KeyPlace{"KeyE", 18},
    KeyPlace{"KeyR", 19},
    KeyPlace{"KeyT", 20},
    KeyPlace{"KeyY", 21},
    KeyPlace{"KeyU", 22},
    KeyPlace{"KeyI", 23},
    KeyPlace{"KeyO", 24},
    KeyPlace{"KeyP", 25},
    KeyPlace{"BracketLeft", 26},
    KeyPlace{"BracketRight", 27},
    KeyPlace{"Enter", 28},
    KeyPlace{"KeyA", 30},
    KeyPlace{"KeyS", 31},
    KeyPlace{"KeyD", 32},
    KeyPlace{"KeyF", 33},
    KeyPlace{"KeyG", 34},
    KeyPlace{"KeyH", 35},
    KeyPlace{"KeyJ", 36},
    KeyPlace{"KeyK", 37},
    KeyPlace{"KeyL", 38},
    KeyPlace{"Semicolon", 39},
    KeyPlace{"Quote", 40},
    KeyPlace{"Backquote", 41},
    KeyPlace{"Backslash", 43},
    KeyPlace{"KeyZ", 44},
    KeyPlace{"KeyX", 45},
    KeyPlace{"KeyC", 46},
    KeyPlace{"KeyV", 47},
    KeyPlace{"KeyB", 48},
    KeyPlace{"KeyN", 49},
    KeyPlace{"KeyM", 50},
    KeyPlace{"Comma", 51},
    KeyPlace{"Period", 52},
    KeyPlace{"Slash", 53},
    KeyPlace{"NumpadMultiply", 55},
    KeyPlace{"Space", 57},
    KeyPlace{"F1", 59},
    KeyPlace{"F2", 60},
    KeyPlace{"F3", 61},
    KeyPlace{"F4", 62},
    KeyPlace{"F5", 63},
    KeyPlace{"F6", 64},
    KeyPlace{"F7", 65},
    KeyPlace{"F8", 66},
    KeyPlace{"F9", 67},
    KeyPlace{"F10", 68},
    KeyPlace{"ScrollLock", 70},
    KeyPlace{"Numpad7", 71},
    KeyPlace{"Numpad8", 72},
    KeyPlace{"Numpad9", 73},
    KeyPlace{"NumpadSubtract", 74},
    KeyPlace{"Numpad4", 75},
    KeyPlace{"Numpad5", 76},
    KeyPlace{"Numpad6", 77},
    KeyPlace{"NumpadAdd", 78},
    KeyPlace{"Numpad1", 79},
    KeyPlace{"Numpad2", 80},
    KeyPlace{"Numpad3", 81},
    KeyPlace{"Numpad0", 82},
    KeyPlace{"NumpadDecimal", 83},
    KeyPlace{"IntlBackslash", 86},
    KeyPlace{"F11", 87},
    KeyPlace{"F12", 88},
    KeyPlace{"IntlRo", 89},
    KeyPlace{"NumpadEnter", 96},
    KeyPlace{"NumpadDivide", 98},
    KeyPlace{"PrintScreen", 99},
    KeyPlace{"Home", 102},
    KeyPlace{"ArrowUp", 103},
    KeyPlace{"PageUp", 104},
    KeyPlace{"ArrowLeft", 105},
    KeyPlace{"ArrowRight", 106},
    KeyPlace{"End", 107},
    KeyPlace{"ArrowDown", 108},
    KeyPlace{"PageDown", 109},
    KeyPlace{"Insert", 110},
    KeyPlace{"Delete", 111},
    KeyPlace{"NumpadEqual", 117},
    KeyPlace{"Pause", 119},
    KeyPlace{"IntlYen", 124},
    KeyPlace{"ContextMenu", 127},
    KeyPlace{"F13", 183},
    KeyPlace{"F14", 184},
    KeyPlace{"F15", 185},
    KeyPlace{"F16", 186},
    KeyPlace{"F17", 187},
    KeyPlace{"F18", 188},
    KeyPlace{"F19", 189},
    KeyPlace{"F20", 190},
    KeyPlace{"F21", 191},
    KeyPlace{"F22", 192},
    KeyPlace{"F23", 193},
    KeyPlace{"F24", 194},
};

// make_combination drops any bit outside these four modifiers.
constexpr uint8_t kAllModifiers = kModControl | kModAlt | kModShift | kModSuper;

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only ASCII letters fold, so names that differ in any other byte never match.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// Names match without regard to case, e.g. "CmdOrCtrl" gives control, while "cmd" and "command"
// alone give super.
std::optional<uint8_t> modifier_named(std::string_view name) {
    static constexpr std::pair<std::string_view, uint8_t> kNames[] = {
        {"control", kModControl},   {"ctrl", kModControl},  {"commandorcontrol", kModControl},
        {"cmdorctrl", kModControl}, {"alt", kModAlt},       {"option", kModAlt},
        {"shift", kModShift},       {"super", kModSuper},   {"meta", kModSuper},
        {"cmd", kModSuper},         {"command", kModSuper},
    };
    for (const auto& [n, bit] : kNames) {
        if (equals_ignoring_case(name, n)) return bit;
    }
    return std::nullopt;
}

// FNV-1a over the modifier byte and the code: stable across runs and builds, so an id
// means the same combination wherever it is compared.
uint32_t combination_id(uint8_t modifiers, std::string_view code) {
    // The 32-bit FNV-1a offset basis; the multiplier below is its prime, and unsigned arithmetic
    // wraps modulo 2^32.
    uint32_t h = 2166136261u;
    auto mix = [&h](unsigned char byte) {
        h ^= byte;
        h *= 16777619u;
    };
    // The modifier byte is mixed first, so the same code with different modifiers feeds different
    // bytes into the hash.
    mix(modifiers);
    for (char c : code) mix(static_cast<unsigned char>(c));
    return h;
}

}  // namespace

std::optional<uint16_t> linux_key_code(std::string_view web_code) {
    // The search is linear and case-sensitive: "keya" finds nothing, only "KeyA" does.
    for (const auto& k : kKeys) {
        if (k.code == web_code) return k.linux_code;
    }
    return std::nullopt;
}

KeyCombination make_combination(uint8_t modifiers, std::string code) {
    KeyCombination combo;
    // Bits are masked before hashing, so stray bits cannot give one combination two ids.
    combo.modifiers = static_cast<uint8_t>(modifiers & kAllModifiers);
    combo.code = std::move(code);
    combo.id = combination_id(combo.modifiers, combo.code);
    return combo;
}

Result<KeyCombination> parse_shortcut(const std::string& text) {
    if (text.empty()) return make_error("the shortcut is empty");

    // Splitting on '+' keeps empty pieces: "Ctrl++KeyA" and "Ctrl+" each yield an empty piece,
    // which the next loop rejects.
    std::vector<std::string_view> pieces;
    std::string_view rest(text);
    for (;;) {
        const auto plus = rest.find('+');
        pieces.push_back(rest.substr(0, plus));
        if (plus == std::string_view::npos) break;
        rest.remove_prefix(plus + 1);
    }

    uint8_t modifiers = 0;
    std::vector<std::string_view> keys;
    // A piece is tried as a modifier before a key, and a repeated modifier just sets its bit
    // again. E.g. "ctrl+Shift+KeyA" gives control and shift with the key KeyA.
    for (const auto piece : pieces) {
        if (piece.empty()) return make_error("the shortcut \"" + text + "\" has an empty part");
        if (auto bit = modifier_named(piece)) {
            modifiers |= *bit;
        } else if (linux_key_code(piece)) {
            keys.push_back(piece);
        } else {
            return make_error("unknown key code \"" + std::string(piece) + "\" in \"" + text +
                              "\"");
        }
    }
    // A text of modifiers alone, such as "Ctrl+Shift", has no key.
    if (keys.empty()) return make_error("the shortcut \"" + text + "\" has no key");
    if (keys.size() > 1) {
        return make_error("the shortcut \"" + text + "\" has more than one key: " +
                          std::string(keys[0]) + " and " + std::string(keys[1]));
    }
    const auto key = keys.front();
    // The pieces are views into text, so comparing data pointers checks that the key is the last
    // piece by position; "KeyA+Ctrl" fails here.
    if (key.data() != pieces.back().data()) {
        return make_error("the key " + std::string(key) + " must come last in \"" + text + "\"");
    }
    return make_combination(modifiers, std::string(key));
}

// Modifiers are written in a fixed order whatever order they were typed in: "Shift+Ctrl+KeyA"
// comes back as "Control+Shift+KeyA".
std::string accelerator_text(const KeyCombination& combo) {
    std::string text;
    if (combo.modifiers & kModControl) text += "Control+";
    if (combo.modifiers & kModAlt) text += "Alt+";
    if (combo.modifiers & kModShift) text += "Shift+";
    if (combo.modifiers & kModSuper) text += "Super+";
    return text + combo.code;
}

std::string shortcut_taken_message(const KeyCombination& combo) {
    return "the keys " + accelerator_text(combo) + " are already grabbed by another program";
}

}  // namespace pluvo

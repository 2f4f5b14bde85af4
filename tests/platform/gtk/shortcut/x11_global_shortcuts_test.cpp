#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/gtk/shortcut/x11_global_shortcuts.h"
#include "platform/key_combination.h"
#include "other_program.h"
#include "support/gtk/main_loop.h"
#include "support/gtk/test_display.h"
#include "support/processes.h"

namespace pluvo {
namespace {

using pluvo::testing::OtherProgram;
using pluvo::testing::program_installed;
using pluvo::testing::run_main_loop_until;
using pluvo::testing::run_program;
using pluvo::testing::test_display;

const KeyCombination kDefault = make_combination(kModControl | kModAlt, "KeyW");
constexpr unsigned kKeyW = 25;  // X keycode of the W position
constexpr unsigned kKeyZ = 52;  // X keycode of the Z position

std::string describe(const KeyCombination& c, ShortcutState s) {
    return accelerator_text(c) + (s == ShortcutState::Pressed ? " down" : " up");
}

class X11ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        auto display = test_display(&why);
        if (!display) GTEST_SKIP() << why;
        if (!program_installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        display_ = *display;
        // Ahead of the component's filter, so it sees every key event that reaches the program.
        gdk_window_add_filter(gdk_get_default_root_window(), count_presses, &raw_presses_);
        auto made = X11GlobalShortcuts::create();
        ASSERT_TRUE(made.ok()) << made.error();
        shortcuts_ = std::move(*made);
        shortcuts_->set_handler(
            [this](const KeyCombination& c, ShortcutState s) { heard_.push_back(describe(c, s)); });
    }

    void TearDown() override {
        shortcuts_.reset();
        if (!display_.empty()) {
            gdk_window_remove_filter(gdk_get_default_root_window(), count_presses, &raw_presses_);
            settle();
        }
    }

    static GdkFilterReturn count_presses(GdkXEvent* xevent, GdkEvent*, gpointer data) {
        const auto* ev = static_cast<const XEvent*>(xevent);
        if (ev->type == KeyPress && ev->xkey.keycode == kKeyW) ++*static_cast<int*>(data);
        return GDK_FILTER_CONTINUE;
    }

    void keys(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        EXPECT_EQ(run_program(args), 0);
    }

    // Everything the server produced so far reaches the program and is dispatched: the
    // round trip puts all pending events in the queue, then the loop runs until idle.
    void settle() {
        XSync(gdk_x11_get_default_xdisplay(), False);
        for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    }

    std::string display_;
    std::unique_ptr<X11GlobalShortcuts> shortcuts_;
    std::vector<std::string> heard_;
    int raw_presses_ = 0;
};

struct KeySequence {
    const char* name;
    std::vector<std::string> xdotool;
    std::vector<std::string> heard;
};

class KeySequences : public X11ShortcutTest, public ::testing::WithParamInterface<KeySequence> {};

TEST_P(KeySequences, ReachTheHandler) {
    ASSERT_EQ(shortcuts_->register_shortcut(kDefault), std::nullopt);
    keys(GetParam().xdotool);
    settle();
    EXPECT_EQ(heard_, GetParam().heard);
}

const std::vector<std::string> kOnce{"Control+Alt+KeyW down", "Control+Alt+KeyW up"};

INSTANTIATE_TEST_SUITE_P(
    Keyboard, KeySequences,
    ::testing::Values(KeySequence{"Tap", {"key", "ctrl+alt+w"}, kOnce},
                      KeySequence{"TwoTaps",
                                  {"key", "ctrl+alt+w", "key", "ctrl+alt+w"},
                                  {kOnce[0], kOnce[1], kOnce[0], kOnce[1]}},
                      KeySequence{"ModifiersLetGoFirst",
                                  {"keydown", "ctrl", "keydown", "alt", "keydown", "w", "keyup",
                                   "ctrl", "keyup", "alt", "keyup", "w"},
                                  kOnce},
                      KeySequence{"ControlOnly", {"key", "ctrl+w"}, {}},
                      KeySequence{"AltOnly", {"key", "alt+w"}, {}},
                      KeySequence{"ExtraShift", {"key", "ctrl+alt+shift+w"}, {}},
                      KeySequence{"ExtraSuper", {"key", "ctrl+alt+super+w"}, {}},
                      KeySequence{"OtherKey", {"key", "ctrl+alt+q"}, {}},
                      KeySequence{"NoModifiers", {"key", "w"}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// X repeats a held key after its repeat delay (660 ms unless configured), longer than the
// core's 600 ms repeat window, so the repeats must not reach the handler as presses. With
// detectable auto-repeat they come as further presses without releases between them.
TEST_F(X11ShortcutTest, HoldingTheKeysGivesOnePress) {
    ASSERT_EQ(shortcuts_->register_shortcut(kDefault), std::nullopt);
    keys({"keydown", "ctrl+alt+w"});
    ASSERT_TRUE(run_main_loop_until([this] { return raw_presses_ >= 3; }))
        << "the server did not repeat the held key";
    EXPECT_EQ(heard_, std::vector<std::string>{"Control+Alt+KeyW down"});
    keys({"keyup", "w", "keyup", "alt", "keyup", "ctrl"});
    settle();
    EXPECT_EQ(heard_, kOnce);
}

// A screen locker that takes the keyboard while the keys are down gets their release. Grabs
// show on the root as focus changes; after one the keys count as up, so the next press is a
// press again instead of a repeat swallowed for ever.
TEST_F(X11ShortcutTest, AnotherClientsGrabForgetsTheHeldKeys) {
    ASSERT_EQ(shortcuts_->register_shortcut(kDefault), std::nullopt);
    keys({"keydown", "ctrl+alt+w"});
    settle();
    ASSERT_EQ(heard_, std::vector<std::string>{"Control+Alt+KeyW down"});

    // The key grab that the press started ends early (as a menu closing does), and the
    // locker takes the keyboard: the release goes to it.
    XUngrabKeyboard(gdk_x11_get_default_xdisplay(), CurrentTime);
    settle();
    OtherProgram locker(display_);
    ASSERT_TRUE(locker.connected());
    ASSERT_EQ(XGrabKeyboard(locker.display(), DefaultRootWindow(locker.display()), False, GrabModeAsync,
                            GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(locker.display(), False);
    keys({"keyup", "w"});
    XUngrabKeyboard(locker.display(), CurrentTime);
    XSync(locker.display(), False);
    settle();

    keys({"keydown", "w"});  // pressed again once the screen is unlocked
    keys({"keyup", "w", "keyup", "alt", "keyup", "ctrl"});
    settle();
    EXPECT_EQ(heard_, (std::vector<std::string>{"Control+Alt+KeyW down", "Control+Alt+KeyW down",
                                                "Control+Alt+KeyW up"}));
}

struct ComboCase {
    const char* accelerator;
    const char* xdotool;
};

class Combinations : public X11ShortcutTest, public ::testing::WithParamInterface<ComboCase> {};

TEST_P(Combinations, AreHeardOnTheirPhysicalKeys) {
    auto combo = parse_shortcut(GetParam().accelerator);
    ASSERT_TRUE(combo.ok()) << combo.error();
    ASSERT_EQ(shortcuts_->register_shortcut(*combo), std::nullopt);
    keys({"key", GetParam().xdotool});
    settle();
    EXPECT_EQ(heard_, (std::vector<std::string>{accelerator_text(*combo) + " down",
                                                accelerator_text(*combo) + " up"}));
    EXPECT_EQ(shortcuts_->unregister_shortcut(*combo), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, Combinations,
                         ::testing::Values(ComboCase{"Alt+F5", "alt+F5"},
                                           ComboCase{"Shift+F10", "shift+F10"},
                                           ComboCase{"Control+Alt+Space", "ctrl+alt+space"},
                                           ComboCase{"Control+Alt+Digit1", "ctrl+alt+1"},
                                           ComboCase{"Control+Alt+Backquote", "ctrl+alt+grave"},
                                           ComboCase{"Super+KeyE", "super+e"}));

// Caps Lock and Num Lock are modifiers to X; the shortcut works with their lights on.
class LockKeys : public X11ShortcutTest,
                 public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(LockKeys, DoNotMatter) {
    ASSERT_EQ(shortcuts_->register_shortcut(kDefault), std::nullopt);
    for (const auto& lock : GetParam()) keys({"key", lock});
    keys({"key", "ctrl+alt+w"});
    for (const auto& lock : GetParam()) keys({"key", lock});  // lights off again
    settle();
    EXPECT_EQ(heard_, kOnce);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, LockKeys,
                         ::testing::Values(std::vector<std::string>{"Caps_Lock"},
                                           std::vector<std::string>{"Num_Lock"},
                                           std::vector<std::string>{"Caps_Lock", "Num_Lock"}));

TEST_F(X11ShortcutTest, KeysHeldByAnotherProgramCannotBeRegistered) {
    OtherProgram other(display_);
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.grab(kKeyW, ControlMask | Mod1Mask));

    EXPECT_EQ(shortcuts_->register_shortcut(kDefault),
              "the keys Control+Alt+KeyW are already grabbed by another program");
    EXPECT_FALSE(shortcuts_->shortcut_registered(kDefault));

    other.ungrab(kKeyW, ControlMask | Mod1Mask);
    EXPECT_EQ(shortcuts_->register_shortcut(kDefault), std::nullopt);
    EXPECT_TRUE(shortcuts_->shortcut_registered(kDefault));
}

// A refused registration leaves nothing behind: the variants that were granted are given back.
TEST_F(X11ShortcutTest, APartlyHeldCombinationIsGivenBackWhole) {
    OtherProgram other(display_);
    ASSERT_TRUE(other.connected());
    ASSERT_TRUE(other.grab(kKeyW, ControlMask | Mod1Mask | LockMask));

    EXPECT_EQ(shortcuts_->register_shortcut(kDefault),
              "the keys Control+Alt+KeyW are already grabbed by another program");
    OtherProgram third(display_);
    ASSERT_TRUE(third.connected());
    EXPECT_TRUE(third.grab(kKeyW, ControlMask | Mod1Mask));
}

TEST_F(X11ShortcutTest, UnregisterReleasesTheKeys) {
    ASSERT_EQ(shortcuts_->register_shortcut(kDefault), std::nullopt);
    OtherProgram other(display_);
    ASSERT_TRUE(other.connected());
    EXPECT_FALSE(other.grab(kKeyW, ControlMask | Mod1Mask)) << "the grab is real";

    EXPECT_EQ(shortcuts_->unregister_shortcut(kDefault), std::nullopt);
    EXPECT_FALSE(shortcuts_->shortcut_registered(kDefault));
    EXPECT_TRUE(other.grab(kKeyW, ControlMask | Mod1Mask));
    other.ungrab(kKeyW, ControlMask | Mod1Mask);

    keys({"key", "ctrl+alt+w"});
    settle();
    EXPECT_TRUE(heard_.empty());
}

// A shortcut names a place on the keyboard: after a switch to a layout that swaps W and Z
// (as French AZERTY does), the key at W's place still triggers it and the W key does not.
TEST_F(X11ShortcutTest, StaysOnItsKeyWhenTheLayoutChanges) {
    ASSERT_EQ(shortcuts_->register_shortcut(kDefault), std::nullopt);
    OtherProgram other(display_);
    ASSERT_TRUE(other.connected());
    Display* dpy = other.display();

    int per_key = 0;
    KeySym* saved_w = XGetKeyboardMapping(dpy, static_cast<KeyCode>(kKeyW), 1, &per_key);
    int per_key_z = 0;
    KeySym* saved_z = XGetKeyboardMapping(dpy, static_cast<KeyCode>(kKeyZ), 1, &per_key_z);
    ASSERT_NE(saved_w, nullptr);
    ASSERT_NE(saved_z, nullptr);
    KeySym zs[2] = {XK_z, XK_Z};
    KeySym ws[2] = {XK_w, XK_W};
    XChangeKeyboardMapping(dpy, static_cast<int>(kKeyW), 2, zs, 1);
    XChangeKeyboardMapping(dpy, static_cast<int>(kKeyZ), 2, ws, 1);
    XSync(dpy, False);

    keys({"key", "ctrl+alt+z"});
    settle();
    EXPECT_EQ(heard_, kOnce);
    keys({"key", "ctrl+alt+w"});
    settle();
    EXPECT_EQ(heard_, kOnce);

    XChangeKeyboardMapping(dpy, static_cast<int>(kKeyW), per_key, saved_w, 1);
    XChangeKeyboardMapping(dpy, static_cast<int>(kKeyZ), per_key_z, saved_z, 1);
    XSync(dpy, False);
    XFree(saved_w);
    XFree(saved_z);
}

// The core registers from its own threads too; the grab is made on the main thread while the
// caller waits for the answer.
TEST_F(X11ShortcutTest, RegisterFromAnotherThreadWaitsForTheMainThread) {
    std::atomic<bool> done{false};
    std::optional<std::string> registered = "not run";
    std::optional<std::string> unregistered = "not run";
    std::thread worker([&] {
        registered = shortcuts_->register_shortcut(kDefault);
        done = true;
        g_main_context_wakeup(nullptr);
    });
    for (int i = 0; i < 100000 && !done; ++i) g_main_context_iteration(nullptr, TRUE);
    worker.join();
    EXPECT_EQ(registered, std::nullopt);
    EXPECT_TRUE(shortcuts_->shortcut_registered(kDefault));
    keys({"key", "ctrl+alt+w"});
    settle();
    EXPECT_EQ(heard_, kOnce);

    done = false;
    std::thread second([&] {
        unregistered = shortcuts_->unregister_shortcut(kDefault);
        done = true;
        g_main_context_wakeup(nullptr);
    });
    for (int i = 0; i < 100000 && !done; ++i) g_main_context_iteration(nullptr, TRUE);
    second.join();
    EXPECT_EQ(unregistered, std::nullopt);
    OtherProgram other(display_);
    ASSERT_TRUE(other.connected());
    EXPECT_TRUE(other.grab(kKeyW, ControlMask | Mod1Mask));
}

TEST_F(X11ShortcutTest, RegisteringTwiceKeepsOneGrab) {
    ASSERT_EQ(shortcuts_->register_shortcut(kDefault), std::nullopt);
    ASSERT_EQ(shortcuts_->register_shortcut(kDefault), std::nullopt);
    ASSERT_EQ(shortcuts_->unregister_shortcut(kDefault), std::nullopt);
    OtherProgram other(display_);
    ASSERT_TRUE(other.connected());
    EXPECT_TRUE(other.grab(kKeyW, ControlMask | Mod1Mask));
}

TEST_F(X11ShortcutTest, AnUnknownKeyIsRefused) {
    EXPECT_EQ(shortcuts_->register_shortcut(make_combination(kModControl, "KeyÄ")),
              "the key KeyÄ is not on this keyboard");
}

TEST_F(X11ShortcutTest, DestroyingTheComponentReleasesItsKeys) {
    ASSERT_EQ(shortcuts_->register_shortcut(kDefault), std::nullopt);
    shortcuts_.reset();
    OtherProgram other(display_);
    ASSERT_TRUE(other.connected());
    EXPECT_TRUE(other.grab(kKeyW, ControlMask | Mod1Mask));
}

// The fixed key table against the keymap of a US keyboard on an X server with evdev key
// codes: each code's keycode must carry the symbol that key shows.
TEST(X11Keycodes, MatchTheServerKeymap) {
    std::string why;
    if (!test_display(&why)) GTEST_SKIP() << why;
    Display* dpy = gdk_x11_get_default_xdisplay();
    std::vector<std::pair<std::string, KeySym>> expected;
    for (char c = 'A'; c <= 'Z'; ++c)
        expected.emplace_back(std::string("Key") + c, XK_a + (c - 'A'));
    for (char c = '0'; c <= '9'; ++c)
        expected.emplace_back(std::string("Digit") + c, XK_0 + (c - '0'));
    const std::pair<const char*, KeySym> named[] = {
        {"Space", XK_space},
        {"Comma", XK_comma},
        {"Period", XK_period},
        {"Slash", XK_slash},
        {"Semicolon", XK_semicolon},
        {"Quote", XK_apostrophe},
        {"BracketLeft", XK_bracketleft},
        {"BracketRight", XK_bracketright},
        {"Backslash", XK_backslash},
        {"Minus", XK_minus},
        {"Equal", XK_equal},
        {"Backquote", XK_grave},
        {"Enter", XK_Return},
        {"Tab", XK_Tab},
        {"Escape", XK_Escape},
        {"Backspace", XK_BackSpace},
        {"ArrowUp", XK_Up},
        {"ArrowDown", XK_Down},
        {"ArrowLeft", XK_Left},
        {"ArrowRight", XK_Right},
        {"Home", XK_Home},
        {"End", XK_End},
        {"PageUp", XK_Prior},
        {"PageDown", XK_Next},
        {"Insert", XK_Insert},
        {"Delete", XK_Delete},
        {"Pause", XK_Pause},
        {"PrintScreen", XK_Print},
        {"ScrollLock", XK_Scroll_Lock},
        {"ContextMenu", XK_Menu},
        {"IntlBackslash", XK_less},
        {"Numpad0", XK_KP_0},
        {"Numpad5", XK_KP_5},
        {"Numpad9", XK_KP_9},
        {"NumpadAdd", XK_KP_Add},
        {"NumpadSubtract", XK_KP_Subtract},
        {"NumpadMultiply", XK_KP_Multiply},
        {"NumpadDivide", XK_KP_Divide},
        {"NumpadDecimal", XK_KP_Decimal},
        {"NumpadEnter", XK_KP_Enter},
        {"NumpadEqual", XK_KP_Equal},
    };
    for (const auto& [code, sym] : named) expected.emplace_back(code, sym);

    for (const auto& [code, sym] : expected) {
        const auto keycode = x11_keycode(code);
        ASSERT_TRUE(keycode.has_value()) << code;
        bool found = false;
        for (int level = 0; level < 4 && !found; ++level) {
            found = XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(*keycode), 0, level) == sym;
        }
        EXPECT_TRUE(found) << code << " is X keycode " << *keycode << ", which does not show "
                           << XKeysymToString(sym);
    }
    EXPECT_EQ(x11_keycode("KeyW"), kKeyW);

    // F13 and up carry launcher symbols in the usual keymaps, so the function keys are checked
    // by the server's names for the key positions (FK01 .. FK24).
    XkbDescPtr desc = XkbGetMap(dpy, 0, XkbUseCoreKbd);
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(XkbGetNames(dpy, XkbKeyNamesMask, desc), Success);
    ASSERT_NE(desc->names, nullptr);
    for (int f = 1; f <= 24; ++f) {
        const std::string code = std::string("F").append(std::to_string(f));
        const auto keycode = x11_keycode(code);
        ASSERT_TRUE(keycode.has_value()) << code;
        ASSERT_LE(*keycode, desc->max_key_code);
        const char* name = desc->names->keys[*keycode].name;
        char expected_name[8];
        std::snprintf(expected_name, sizeof expected_name, "FK%02d", f);
        EXPECT_EQ(std::string(name, strnlen(name, XkbKeyNameLength)), expected_name) << code;
    }
    XkbFreeKeyboard(desc, 0, True);
}

}  // namespace
}  // namespace pluvo

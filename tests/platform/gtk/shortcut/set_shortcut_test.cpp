// The shortcut command against the real X11 component: keys that another program holds are
// refused with a "taken" answer, and the keys the user had keep working.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include "app/commands.h"
#include "model/json_value.h"
#include "platform/gtk/shortcut/x11_global_shortcuts.h"
#include "platform/key_combination.h"
#include "support/gtk/test_display.h"
#include "support/sim_app.h"
#include "other_program.h"

namespace pluvo {
namespace {

// The other program grabs this raw keycode while the component finds its own keycode for "KeyW",
// so the two collide only when both give the same number.
constexpr unsigned kKeyW = 25;  // X keycode of the W position

// Runs the set_shortcut command against the real X11 component, with a second X client on the same
// display that can hold keys first.
class SetShortcutOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        auto display = testing::test_display(&why);
        // Without a test display there is nothing to grab on, so the whole suite is skipped rather
        // than failed.
        if (!display) GTEST_SKIP() << why;
        other_ = std::make_unique<testing::OtherProgram>(*display);
        ASSERT_TRUE(other_->connected());
        auto made = X11GlobalShortcuts::create();
        ASSERT_TRUE(made.ok()) << made.error();
        shortcuts_ = std::move(*made);
        // Wiring the component into the sim app is what lets handle_command reach the real X11
        // grabs.
        sim_.app->platform.shortcuts = shortcuts_.get();
    }
    void TearDown() override {
        shortcuts_.reset();
        other_.reset();
    }

    // Another program takes Control+Alt+W for its own global shortcut.
    void other_program_grabs_control_alt_w() { ASSERT_TRUE(other_->grab(kKeyW, ControlMask | Mod1Mask)); }

    // The keys are pasted into the JSON unescaped, so they must not contain a quote or a
    // backslash.
    std::optional<Result<std::string>> set_shortcut(const std::string& keys) {
        auto args = parse_json(R"({"keys":")" + keys + R"("})");
        return handle_command(*sim_.app, "set_shortcut", *args);
    }

    testing::SimApp sim_;
    std::unique_ptr<testing::OtherProgram> other_;
    std::unique_ptr<X11GlobalShortcuts> shortcuts_;
};

TEST_F(SetShortcutOnX11, KeysHeldByAnotherProgramAreTakenAndTheOldKeysStay) {
    const KeyCombination old = make_combination(kModControl | kModAlt, "KeyQ");
    sim_.store().settings.shortcut = "Control+Alt+KeyQ";
    ASSERT_EQ(shortcuts_->register_shortcut(old), std::nullopt);
    other_program_grabs_control_alt_w();

    // The component's refusal text comes back prefixed with "taken: ", and nothing is stored or
    // written.
    auto answer = set_shortcut("Control+Alt+KeyW");
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error(), "taken: the keys Control+Alt+KeyW are already grabbed by another program");
    EXPECT_EQ(sim_.store().settings.shortcut, "Control+Alt+KeyQ");
    EXPECT_TRUE(shortcuts_->shortcut_registered(old));
    EXPECT_FALSE(shortcuts_->shortcut_registered(make_combination(kModControl | kModAlt, "KeyW")));
    EXPECT_TRUE(sim_.writes.empty());
}

TEST_F(SetShortcutOnX11, FreeKeysAreTakenOverAndStored) {
    sim_.store().settings.shortcut = "Control+Alt+KeyQ";
    ASSERT_EQ(shortcuts_->register_shortcut(make_combination(kModControl | kModAlt, "KeyQ")), std::nullopt);

    // Control+Shift differs from the Control+Alt the other program could hold, so the keys are
    // free; success swaps the grab, dropping the Q keys.
    auto answer = set_shortcut("Control+Shift+KeyW");
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->ok()) << answer->error();
    EXPECT_EQ(sim_.store().settings.shortcut, "Control+Shift+KeyW");
    EXPECT_TRUE(shortcuts_->shortcut_registered(make_combination(kModControl | kModShift, "KeyW")));
    EXPECT_FALSE(shortcuts_->shortcut_registered(make_combination(kModControl | kModAlt, "KeyQ")));
}

}  // namespace
}  // namespace pluvo

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_combination.h"
#include "platform/sim/sim_autostart.h"
#include "platform/sim/sim_global_shortcut.h"

namespace pluvo {
namespace {

// Its accelerator text, "Control+Alt+KeyW", is what the expected messages and recorded calls
// contain.
const KeyCombination kDefault = make_combination(kModControl | kModAlt, "KeyW");

TEST(SimGlobalShortcuts, TakenKeysFailLikeOnTheDesktop) {
    sim::SimGlobalShortcuts shortcuts;
    // take marks the keys as grabbed elsewhere, so registration returns an error text and
    // registers nothing.
    shortcuts.take(kDefault);
    EXPECT_EQ(shortcuts.register_shortcut(kDefault),
              "the keys Control+Alt+KeyW are already grabbed by another program");
    EXPECT_FALSE(shortcuts.shortcut_registered(kDefault));

    shortcuts.give_back(kDefault);
    EXPECT_EQ(shortcuts.register_shortcut(kDefault), std::nullopt);
    EXPECT_TRUE(shortcuts.shortcut_registered(kDefault));
    // The failed attempt is recorded as well, hence two identical entries.
    EXPECT_EQ(shortcuts.calls(),
              (std::vector<std::string>{"register Control+Alt+KeyW", "register Control+Alt+KeyW"}));
}

TEST(SimGlobalShortcuts, OnlyRegisteredCombinationsReachTheHandler) {
    sim::SimGlobalShortcuts shortcuts;
    std::vector<std::string> heard;
    shortcuts.set_handler([&](const KeyCombination& c, ShortcutState s) {
        heard.push_back(accelerator_text(c) + (s == ShortcutState::Pressed ? " down" : " up"));
        // A handler may change the registrations while it runs.
        if (s == ShortcutState::Released) shortcuts.unregister_shortcut(c);
    });
    // fire returns whether a registered combination matched; unmatched fires never call the
    // handler, so they add nothing to heard.
    EXPECT_FALSE(shortcuts.fire(kDefault, ShortcutState::Pressed));
    ASSERT_EQ(shortcuts.register_shortcut(kDefault), std::nullopt);
    EXPECT_TRUE(shortcuts.fire(kDefault, ShortcutState::Pressed));
    // Control+KeyW without Alt is a different combination and does not match.
    EXPECT_FALSE(shortcuts.fire(make_combination(kModControl, "KeyW"), ShortcutState::Pressed));
    EXPECT_TRUE(shortcuts.fire(kDefault, ShortcutState::Released));
    EXPECT_FALSE(shortcuts.fire(kDefault, ShortcutState::Pressed));
    EXPECT_EQ(heard, (std::vector<std::string>{"Control+Alt+KeyW down", "Control+Alt+KeyW up"}));
}

TEST(SimAutostart, ScriptedAnswersAndFailures) {
    sim::SimAutostart autostart;
    // A fresh SimAutostart answers disabled; the answer is a result that must be ok before
    // dereferencing.
    EXPECT_FALSE(*autostart.start_at_sign_in_enabled());
    autostart.fail_enable("disk full");
    EXPECT_EQ(autostart.enable_start_at_sign_in(), "disk full");
    // A failed enable leaves the state unchanged.
    EXPECT_FALSE(autostart.enabled());
    // nullopt clears the scripted failure, so the next enable succeeds.
    autostart.fail_enable(std::nullopt);
    EXPECT_EQ(autostart.enable_start_at_sign_in(), std::nullopt);
    autostart.fail_query("unreadable");
    auto answer = autostart.start_at_sign_in_enabled();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "unreadable");
    autostart.fail_disable("busy");
    EXPECT_EQ(autostart.disable_start_at_sign_in(), "busy");
    // The failed disable leaves the earlier successful enable in force.
    EXPECT_TRUE(autostart.enabled());
    // Failed calls are recorded too: query, failed enable, enable, failed query, failed disable.
    EXPECT_EQ(autostart.calls(),
              (std::vector<std::string>{"query", "enable", "enable", "query", "disable"}));
}

}  // namespace
}  // namespace pluvo

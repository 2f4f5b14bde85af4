/*
 * Tests that build_app_tray wires a simulated tray into a running SimApp. Setup installs the tray,
 * hands the App its drink, settings and dashboard handlers, builds the tray, then commits state
 * once under the state lock. Each test then drives the tray by choosing items or sending icon
 * events, and checks the store, emitted events, item text and marks, and queued threads.
 */
#include "app/startup/tray_setup.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "app/app_actions.h"
#include "app/dashboard_window.h"

#include "engine/snapshot.h"
#include "platform/sim/sim_tray.h"
#include "support/sim_app.h"
#include "tray/tray_menu.h"

namespace pluvo {
namespace {

using testing::SimApp;

class TraySetup : public ::testing::Test {
  protected:
    void SetUp() override {
        sim.start_day();
        // The fifth test shows an App without this tray gets no tray built, so the pointer must be
        // set before build_app_tray runs.
        sim.app->platform.tray = &tray;
        sim.apps.set(sim.app);
        // The program's actions and dashboard, as setup hands them to the App.
        sim.actions.on_log_drink = [](App& app, uint32_t ml, DrinkKind kind, std::string_view source) {
            app_actions().log_drink(app, ml, kind, source);
        };
        sim.actions.on_update_settings = [](App& app, Settings settings) {
            app_actions().update_settings(app, std::move(settings));
        };
        sim.dashboard.on_open = [](App& app) { shell_dashboard().open(app); };
        ASSERT_EQ(build_app_tray(*sim.app, sim.apps), std::nullopt);
        StateGuard guard = lock_state(*sim.app);
        // The first test relies on this commit alone to fill the header and tooltip.
        save_and_publish(*sim.app, sim.state());
    }

    SimApp sim;
    sim::SimTray tray;
};

TEST_F(TraySetup, TheFirstCommitFillsTheMenu) {
    EXPECT_EQ(tray.item("header").text, "Today: 0 ml of 1.5 L");
    EXPECT_EQ(tray.tooltip(), "Pluvo \u00b7 0 ml of 1.5 L");
}

TEST_F(TraySetup, AGlassFromTheMenuIsWaterFromTheTray) {
    // Clears events queued during setup, so only the drink logged below is counted.
    sim.take_events("pluvo:drank");
    ASSERT_TRUE(tray.choose("log1"));
    ASSERT_EQ(sim.store().day.entries.size(), 1u);
    EXPECT_EQ(sim.store().day.entries[0].ml, 250u);
    EXPECT_EQ(sim.store().day.entries[0].kind, DrinkKind::water);
    const auto drank = sim.take_events("pluvo:drank");
    ASSERT_EQ(drank.size(), 1u);
    EXPECT_NE(drank[0].payload.find("\"source\":\"tray\""), std::string::npos) << drank[0].payload;
    EXPECT_EQ(tray.item("header").text, "Today: 250 ml of 1.5 L");
    EXPECT_TRUE(tray.item("undo").enabled);
}

TEST_F(TraySetup, ACompanionToggleStoresTheSettingAndKeepsItsMark) {
    // The refresh that follows runs inside the settings commit, under the state lock.
    ASSERT_TRUE(tray.choose("pet"));
    EXPECT_FALSE(sim.store().settings.showPet);
    EXPECT_FALSE(tray.item("pet").checked);
    // Only the chosen item's mark flips; "island" keeps its mark.
    EXPECT_TRUE(tray.item("island").checked);
    ASSERT_TRUE(tray.choose("pet"));
    EXPECT_TRUE(sim.store().settings.showPet);
    EXPECT_TRUE(tray.item("pet").checked);
}

TEST_F(TraySetup, OpenAndTheLeftClickShowTheDashboardFromAThreadOfTheirOwn) {
    ASSERT_TRUE(tray.choose("open"));
    ASSERT_TRUE(tray.icon_event({TrayIconEventKind::click, TrayButton::left, TrayButtonState::up}));
    EXPECT_FALSE(sim.shell.find_window("dashboard"));
    // Both requests queue an unnamed thread rather than opening the window directly. Each body
    // opens the dashboard, and the check after the loop shows exactly two were queued.
    for (int i = 0; i < 2; ++i) {
        auto thread = sim.threads.take("");
        ASSERT_TRUE(thread);
        thread->body();
        EXPECT_TRUE(sim.shell.find_window("dashboard"));
    }
    EXPECT_FALSE(sim.threads.take(""));
}

TEST_F(TraySetup, NoTrayOnThisPlatformBuildsNothing) {
    SimApp other;
    EXPECT_EQ(build_app_tray(*other.app, other.apps), std::nullopt);
    // The App's tray is read under tray_mutex.
    std::lock_guard lock(other.app->tray_mutex);
    EXPECT_FALSE(other.app->tray);
}

}  // namespace
}  // namespace pluvo

/*
 * Tests DesktopPetEnvironment, which answers the pet's questions about monitor work areas, scale
 * and the pointer, places and raises the pet window, and publishes the input flag and hit box to
 * the hit test. It also stores the pet's place on a separate thread. The fixture opens the pet
 * window in a sim shell and uses its native handle as the label in the recorded desktop calls.
 * Settings updates are captured, and fatal reports are collected instead of ending the process.
 * PetThreadOnDesktop then runs the real pet thread through start_desktop_pet against the same sim
 * desktop and checks where the first show puts the window.
 */
#include "app/startup/pet_desktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/companion_windows.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::SimApp;

// The second monitor right of the standard one: 2560 x 1440 at scale 2 with a panel on top.
DesktopMonitor right_monitor() {
    // It spans x 1920 to 4480, directly right of the standard monitor, and its work area starts 64
    // down, below the panel.
    DesktopMonitor m;
    m.left = 1920;
    m.top = 0;
    m.width = 2560;
    m.height = 1440;
    m.workLeft = 1920;
    m.workTop = 64;
    m.workRight = 4480;
    m.workBottom = 1440;
    m.scale = 2.0;
    return m;
}

class PetDesktop : public ::testing::Test {
protected:
    PetDesktop() {
        sim.shell.open_page_window(testing::companion_spec("pet"));
        // The native handle, as decimal text, is how the window appears in the recorded desktop
        // calls.
        handle = *sim.shell.native_window_handle("pet");
        pet_label = std::to_string(handle);
        sim.actions.on_update_settings = [this](App&, Settings s) { stored.push_back(s); };
    }

    // Fatal messages land in fatal, so the failure tests can count them instead of dying.
    DesktopPetEnvironment make_env(Desktop* desktop) {
        return DesktopPetEnvironment(
            *sim.app, sim.shell, sim.clock, sim.threads, desktop, flags, sim.shell.native_window_handle("pet"),
            [this](const std::string& message) { fatal.push_back(message); });
    }

    SimApp sim;
    CompanionFlags flags;
    uint64_t handle = 0;
    std::string pet_label;
    std::vector<Settings> stored;
    std::vector<std::string> fatal;
};

TEST_F(PetDesktop, WorkAreaAndScaleOfTheMonitorNearestThePoint) {
    sim.desktop.set_monitors({sim::SimDesktop::standard_monitor(), right_monitor()});
    DesktopPetEnvironment env = make_env(&sim.desktop);
    struct Case {
        double x, y;
        WorkArea want;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e300;
    // The standard monitor has scale 1 and a work area ending at y 1040; the right one reports its
    // scale of 2.
    const Case cases[] = {
        {100, 100, {0, 0, 1920, 1040, 1.0}},
        {1919.5, 1078, {0, 0, 1920, 1040, 1.0}},      // the pixel that holds the point
        {1920, 1078, {1920, 64, 4480, 1440, 2.0}},
        {9000, -500, {1920, 64, 4480, 1440, 2.0}},    // off every monitor: the nearest
        {-huge, huge, {0, 0, 1920, 1040, 1.0}},       // saturated, not undefined
        {nan, nan, {0, 0, 1920, 1040, 1.0}},          // asks about the origin
    };
    for (const Case& c : cases) {
        const WorkArea a = env.work_area_at(c.x, c.y);
        EXPECT_EQ(a.left, c.want.left) << c.x << "," << c.y;
        EXPECT_EQ(a.top, c.want.top) << c.x << "," << c.y;
        EXPECT_EQ(a.right, c.want.right) << c.x << "," << c.y;
        EXPECT_EQ(a.bottom, c.want.bottom) << c.x << "," << c.y;
        EXPECT_EQ(a.scale, c.want.scale) << c.x << "," << c.y;
    }
}

TEST_F(PetDesktop, NoMonitorOrNoDesktopGivesAZeroAreaAtScaleOne) {
    for (const bool has_desktop : {true, false}) {
        // The empty list only matters when the desktop is passed, yet a null desktop gives exactly
        // the same answers.
        sim.desktop.set_monitors({});
        DesktopPetEnvironment env = make_env(has_desktop ? &sim.desktop : nullptr);
        const WorkArea a = env.work_area_at(500, 500);
        EXPECT_EQ(a.right - a.left, 0.0);
        EXPECT_EQ(a.bottom - a.top, 0.0);
        EXPECT_EQ(a.scale, 1.0);
        // Without monitors or a desktop the cursor reads as 0 and no button is held.
        EXPECT_EQ(env.cursor().x, 0.0);
        EXPECT_FALSE(env.primary_button_down());
    }
}

TEST_F(PetDesktop, AScaleBelowOneOrNotANumberCountsAsOne) {
    // Both a scale of 0.5 and NaN come back as 1 in the reported work area.
    for (const double scale : {0.5, std::numeric_limits<double>::quiet_NaN()}) {
        DesktopMonitor m = sim::SimDesktop::standard_monitor();
        m.scale = scale;
        sim.desktop.set_monitors({m});
        DesktopPetEnvironment env = make_env(&sim.desktop);
        EXPECT_EQ(env.work_area_at(10, 10).scale, 1.0);
    }
}

TEST_F(PetDesktop, APointerThatCannotBeReadKeepsTheCursorAndHoldsNoButton) {
    DesktopPetEnvironment env = make_env(&sim.desktop);
    sim.desktop.set_pointer(640, 480, true);
    EXPECT_EQ(env.cursor().x, 640.0);
    EXPECT_EQ(env.cursor().y, 480.0);
    EXPECT_TRUE(env.primary_button_down());

    // A failed read reports no button held but keeps the last good position, 640,480, instead of
    // zeroing it.
    sim.desktop.fail_pointer(true);
    EXPECT_FALSE(env.primary_button_down());
    EXPECT_EQ(env.cursor().x, 640.0);
    EXPECT_EQ(env.cursor().y, 480.0);

    // Once reads work again, the new position and button state come through.
    sim.desktop.fail_pointer(false);
    sim.desktop.set_pointer(10, 20, false);
    EXPECT_FALSE(env.primary_button_down());
    EXPECT_EQ(env.cursor().x, 10.0);
}

TEST_F(PetDesktop, MovesTheWindowAndPutsItOnTopWhenItsSizeChangesOrOnceASecond) {
    DesktopPetEnvironment env = make_env(&sim.desktop);
    // Drops the calls made while the environment was built, so only this test's calls are
    // compared.
    sim.desktop.take_calls();
    const std::string place = "place " + pet_label + " ";
    const std::string raise = "raise " + pet_label;

    // A new size places the window and raises it at once.
    env.set_window_rect(1692, 710, 300, 330);
    EXPECT_EQ(sim.desktop.take_calls(), (std::vector<std::string>{place + "1692,710 300x330", raise}));
    // A walk: one move per step, no raise in between.
    env.set_window_rect(1691, 710, 300, 330);
    sim.clock.advance(std::chrono::milliseconds(500));
    env.set_window_rect(1690, 710, 300, 330);
    EXPECT_EQ(sim.desktop.take_calls(),
              (std::vector<std::string>{place + "1691,710 300x330", place + "1690,710 300x330"}));
    // The raise repeats only after a full second since the last one: none for the moves at 0 and
    // 500 ms, one at 1000 ms.
    sim.clock.advance(std::chrono::milliseconds(500));
    env.set_window_rect(1689, 710, 300, 330);
    EXPECT_EQ(sim.desktop.take_calls(), (std::vector<std::string>{place + "1689,710 300x330", raise}));
    // The window takes the work area (a carried pet nears an edge) and comes on top at once.
    env.set_window_rect(0, 0, 1920, 1040);
    EXPECT_EQ(sim.desktop.take_calls(), (std::vector<std::string>{place + "0,0 1920x1040", raise}));
}

TEST_F(PetDesktop, WithoutTheWindowNothingIsMoved) {
    SimApp bare;  // no pet window was ever built
    CompanionFlags f;
    // No handle is given, so nothing can be placed until find_window looks the window up.
    DesktopPetEnvironment env(*bare.app, bare.shell, bare.clock, bare.threads, &bare.desktop, f, std::nullopt, {});
    bare.desktop.take_calls();
    EXPECT_FALSE(env.find_window());
    env.set_window_rect(1, 2, 300, 330);
    EXPECT_TRUE(bare.desktop.take_calls().empty());

    // Built later: found by label, and moved from then on.
    bare.shell.open_page_window(testing::companion_spec("pet"));
    EXPECT_TRUE(env.find_window());
    env.set_window_rect(1, 2, 300, 330);
    // Place plus raise, as for the first move of a window in the test above.
    EXPECT_EQ(bare.desktop.take_calls().size(), 2u);
}

TEST_F(PetDesktop, TheFlagAndTheHitBoxGoToTheHitTest) {
    DesktopPetEnvironment env = make_env(&sim.desktop);
    // Each setter writes into flags, which the hit test reads; the hit box sits behind its own
    // lock, taken here through lock_pet_hit_box.
    env.set_takes_input(true);
    EXPECT_TRUE(flags.petTakesInput.load());
    env.set_hit_box(HitBox{true, 0, 74, 24, 150});
    {
        std::unique_lock lock = lock_pet_hit_box(flags);
        EXPECT_TRUE(flags.petHitBox.present);
        EXPECT_EQ(flags.petHitBox.x0, 0.0);
        EXPECT_EQ(flags.petHitBox.y0, 74.0);
        EXPECT_EQ(flags.petHitBox.x1, 24.0);
        EXPECT_EQ(flags.petHitBox.y1, 150.0);
    }
    env.set_takes_input(false);
    // An empty HitBox clears present.
    env.set_hit_box(HitBox{});
    EXPECT_FALSE(flags.petTakesInput.load());
    // Each change wakes the hit test; the same values again do not.
    EXPECT_EQ(sim.desktop.follower_wakes(), 4u);
    env.set_takes_input(false);
    env.set_hit_box(HitBox{});
    EXPECT_EQ(sim.desktop.follower_wakes(), 4u);
    // The lock is held to the end of the test while present is read.
    std::unique_lock lock = lock_pet_hit_box(flags);
    EXPECT_FALSE(flags.petHitBox.present);
}

TEST_F(PetDesktop, StoresThePlaceOnAThreadOfItsOwn) {
    DesktopPetEnvironment env = make_env(&sim.desktop);
    // Both calls only spawn a thread; the settings update happens inside its body.
    env.store_pet_place(Side::top, 0.25);
    env.store_pet_place_and_hello(Side::left, 0.4);
    EXPECT_TRUE(stored.empty());  // nothing happens on the pet thread itself

    auto first = sim.threads.take("");
    auto second = sim.threads.take("");
    ASSERT_TRUE(first && second);
    first->body();
    second->body();
    ASSERT_EQ(stored.size(), 2u);
    // The plain store keeps the pet shown at top 0.25, while the hello variant sets showPet false
    // and petPeek true and sends one SidePeek command.
    EXPECT_EQ(stored[0].petSide, Side::top);
    EXPECT_EQ(stored[0].petSpot, 0.25);
    EXPECT_TRUE(stored[0].showPet);
    EXPECT_EQ(stored[1].petSide, Side::left);
    EXPECT_FALSE(stored[1].showPet);
    EXPECT_TRUE(stored[1].petPeek);
    EXPECT_EQ(sim.take_pet_commands(), (std::vector<PetCommand>{pet_command::SidePeek{}}));
    EXPECT_TRUE(fatal.empty());
}

TEST_F(PetDesktop, ASettingsThreadThatCannotStartIsFatal) {
    // Every empty-named spawn fails, so each store call reports once through the fatal callback
    // and no settings are written.
    sim.threads.fail_spawns_named("");
    DesktopPetEnvironment env = make_env(&sim.desktop);
    env.store_pet_place(Side::right, 0.5);
    env.store_pet_place_and_hello(Side::right, 0.5);
    ASSERT_EQ(fatal.size(), 2u);
    EXPECT_EQ(fatal[0].rfind("failed to spawn thread", 0), 0u) << fatal[0];
    EXPECT_TRUE(stored.empty());
}

// The thread as setup starts it, run on the test's thread until its channel closes.
class PetThreadOnDesktop : public PetDesktop {
protected:
    // Starts the pet, sends `commands`, closes the channel and runs the thread to its end.
    void run(pet::PetStart start, const std::vector<PetCommand>& commands) {
        // The pet reads commands from rx, while tx stays here to feed it.
        auto [tx, rx] = channel<PetCommand>(sim.clock);
        // Returns nothing on success; the thread is only spawned, not run.
        ASSERT_FALSE(start_desktop_pet(sim.app, std::move(rx), start, flags, {}));
        for (const PetCommand& c : commands) tx.send(c);
        { auto closing = std::move(tx); }
        auto thread = sim.threads.take("pluvo-pet");
        ASSERT_TRUE(thread);
        thread->body();
    }
};

TEST_F(PetThreadOnDesktop, FirstShowStandsThePetOnTheWorkAreaFloor78UnitsFromTheRight) {
    sim.desktop.take_calls();
    pet::PetStart start;
    start.energy = PetEnergy::still;  // no idle walk: the pet stays where it was put
    run(start, {pet_command::Show{true}});
    // Feet at 1842: a 300-wide window centred on them starts at 1842 - 150 = 1692, and a 330-tall
    // one standing on 1040 starts at 1040 - 330 = 710.
    const std::vector<std::string> calls = sim.desktop.take_calls();
    ASSERT_FALSE(calls.empty());
    // Feet at 1920 - 78 on the floor 1040 (a panel takes the bottom 40 pixels).
    EXPECT_EQ(calls[0], "place " + pet_label + " 1692,710 300x330");
    EXPECT_EQ(calls[1], "raise " + pet_label);
    // The pet starts out not taking input.
    EXPECT_FALSE(flags.petTakesInput.load());
}

TEST_F(PetThreadOnDesktop, FirstShowOnAScaledMonitorUsesItsScale) {
    // The right monitor is moved to the origin as the only, primary monitor.
    DesktopMonitor m = right_monitor();
    m.left = 0;
    m.workLeft = 0;
    m.workRight = 2560;
    m.primary = true;
    sim.desktop.set_monitors({m});
    sim.desktop.take_calls();
    pet::PetStart start;
    start.energy = PetEnergy::still;
    run(start, {pet_command::Show{true}});
    // At scale 2 the 78 becomes 156 and 300 x 330 becomes 600 x 660, so 2404 - 300 = 2104 and 1440
    // - 660 = 780.
    const std::vector<std::string> calls = sim.desktop.take_calls();
    ASSERT_FALSE(calls.empty());
    // Feet at 2560 - 156; the window 600 x 660 centred on them, its bottom on the floor 1440.
    EXPECT_EQ(calls[0], "place " + pet_label + " 2104,780 600x660");
}

TEST_F(PetThreadOnDesktop, WithWalkForeverTheFirstChoiceIsAWalk) {
    pet::PetStart start;
    start.energy = PetEnergy::still;
    start.walkForever = true;
    sim.shell.take_events();
    run(start, {pet_command::Show{true}});
    // The last pose event targets the pet page and names a walk.
    const auto poses = sim.take_events("pluvo:pose");
    ASSERT_FALSE(poses.empty());
    EXPECT_EQ(poses.back().target, "pet");
    EXPECT_EQ(poses.back().payload, R"({"act":"walk","dir":-1,"px":0.0})");
}

TEST_F(PetThreadOnDesktop, APetThreadThatCannotStartReportsIt) {
    // Only the pet thread's name fails, and the error comes back as a truthy value.
    sim.threads.fail_spawns_named("pluvo-pet");
    auto [tx, rx] = channel<PetCommand>(sim.clock);
    EXPECT_TRUE(start_desktop_pet(sim.app, std::move(rx), {}, flags, {}));
}

}  // namespace
}  // namespace pluvo

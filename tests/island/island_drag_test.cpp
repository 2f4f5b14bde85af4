/*
 * Tests dragging the island to a screen edge. carry_side picks the edge from the drop point, and
 * write_carry_payload writes the point scaled down from pixels. run_island_carry runs a whole drag
 * against the sim desktop, sending pluvo:carry events, storing the new side through
 * on_update_settings and placing the window. Button releases come from watcher threads that wait
 * on pointer read counts, because run_island_carry blocks until the drag ends.
 */
#include "island/island_drag.h"

#include <gtest/gtest.h>

#include <cmath>

#include "island/placement.h"
#include "support/companion_windows.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::SimApp;

// The drop point is compared with the top centre and the left middle. For (0,0), top is 960 away
// and left is 520, so left wins. For (480,260), both distances are equal, so top wins.
TEST(IslandDrag, TheNearerEdgeWinsAndATieGoesToTop) {
    struct Case {
        double dx, dy;
        Side side;
    };
    // Work area 1920 x 1040: top centre (960, 0), left middle (0, 520).
    const Case cases[] = {
        {960, 300, Side::top},
        {100, 520, Side::left},
        {0, 0, Side::left},
        {480, 260, Side::top},  // exactly as far from both
        {300, 700, Side::left},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(carry_side(c.dx, c.dy, 960, 520), c.side) << c.dx << "," << c.dy;
    }
}

// 300 by 150 pixels at scale 1.5 is written as 200.0 by 100.0. No point is written as JSON null,
// which ends a carry.
TEST(IslandDrag, PayloadIsDipFromTheWorkAreaCorner) {
    EXPECT_EQ(write_carry_payload(std::make_pair(300.0 / 1.5, 150.0 / 1.5), Side::top), R"({"x":200.0,"y":100.0,"side":"top"})");
    EXPECT_EQ(write_carry_payload(std::nullopt, Side::top), "null");
}

class Drag : public ::testing::Test {
protected:
    Drag() {
        sim.shell.open_page_window(testing::companion_spec("island"));
        handle = *sim.shell.native_window_handle("island");
        sim.state().layout = island_layout_for(Side::top);
        // Settings are stored under the state lock, so the drag's later reads see the new side.
        sim.actions.on_update_settings = [this](App& app, Settings s) {
            stored.push_back(s);
            StateGuard guard = lock_state(app);
            app.state.store.settings = s;
        };
    }
    std::vector<std::string> carries() {
        std::vector<std::string> out;
        for (auto& e : sim.take_events("pluvo:carry")) out.push_back(e.payload);
        return out;
    }

    SimApp sim;
    CompanionFlags flags;
    std::vector<Settings> stored;
    Companions companions{flags};
    uint64_t handle = 0;
};

// With the button already up, the drag only collapses the expanded island and sends null. It
// stores nothing and leaves the window box as it was.
TEST_F(Drag, ReleasedBeforeTheFirstTestOnlyCollapses) {
    sim.state().islandMode = IslandMode::expanded;
    sim.desktop.set_pointer(100, 100, false);
    run_island_carry(*sim.app, companions);
    EXPECT_EQ(carries(), (std::vector<std::string>{"null"}));
    EXPECT_TRUE(stored.empty());
    EXPECT_EQ(sim.state().islandMode, IslandMode::collapsed);
    EXPECT_EQ(sim.desktop.window_box(handle), (WindowBox{720, 0, 480, 182}));
    EXPECT_FALSE(flags.carryActive);
    // The hit test is woken as the drag starts and ends, and for the collapse.
    EXPECT_EQ(sim.desktop.follower_wakes(), 3u);
}

TEST_F(Drag, ADropNearTheLeftEdgeMovesTheIslandThere) {
    // The button comes up once the drag has read the pointer three times.
    sim.desktop.set_pointer(100, 520, true);
    std::atomic<bool> done{false};
    // The watcher releases the button after three pointer reads, so the drag sees at least one
    // move. done stops the watcher if the drag ends sooner.
    std::thread watcher([&] {
        while (!done && sim.desktop.pointer_reads() < 3) std::this_thread::yield();
        sim.desktop.set_button(false);
    });
    run_island_carry(*sim.app, companions);
    done = true;
    watcher.join();
    const std::vector<std::string> got = carries();
    ASSERT_GE(got.size(), 2u);
    // At (100,520) the left middle is 100 away and the top centre about 1005, so the first carry
    // already names left.
    EXPECT_EQ(got.front(), R"({"x":100.0,"y":520.0,"side":"left"})");
    EXPECT_EQ(got.back(), "null");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].islandSide, Side::left);
    EXPECT_EQ(sim.state().layout.side, Side::left);
    // After the drop, the window is placed for the left side using the new layout.
    EXPECT_EQ(sim.desktop.window_box(handle), (WindowBox{0, 392, 232, 256}));
    const std::vector<std::string> calls = sim.desktop.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "place 1 0,0 1920x1040");  // grown over the work area first
}

TEST_F(Drag, AFailedButtonReadEndsTheDrag) {
    sim.desktop.set_pointer(960, 300, true);
    // A failed pointer read ends the drag with null and leaves the window unmoved.
    sim.desktop.fail_pointer(true);
    run_island_carry(*sim.app, companions);
    EXPECT_EQ(carries(), (std::vector<std::string>{"null"}));
    EXPECT_FALSE(flags.carryActive);
    EXPECT_EQ(sim.desktop.window_box(handle), (WindowBox{720, 0, 480, 182}));
}

TEST_F(Drag, ASecondDragOnlyCollapsesWithoutMoving) {
    // A carry already active means another drag is under way. This one makes no desktop call and
    // leaves the flag set.
    flags.carryActive = true;
    sim.desktop.set_pointer(960, 300, true);
    run_island_carry(*sim.app, companions);
    EXPECT_EQ(carries(), (std::vector<std::string>{"null"}));
    EXPECT_TRUE(sim.desktop.calls().empty());
    EXPECT_TRUE(flags.carryActive);  // still the first drag's
}

TEST_F(Drag, AnEmptyWorkAreaStillGivesAFiniteDrag) {
    DesktopMonitor m;
    // An all-zero primary monitor gives an empty work area, which the drag grows to 1x1 as the
    // first call shows.
    m.primary = true;  // zero everything
    sim.desktop.set_monitors({m});
    sim.desktop.set_pointer(5, 5, true);
    std::thread watcher([&] {
        while (sim.desktop.pointer_reads() < 2) std::this_thread::yield();
        sim.desktop.set_button(false);
    });
    run_island_carry(*sim.app, companions);
    watcher.join();
    const std::vector<std::string> calls = sim.desktop.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "place 1 0,0 1x1");
    for (const std::string& c : carries()) {
        // Searching from position 1 lets the final "null" payload pass while catching a null
        // written inside an object.
        EXPECT_EQ(c.find("null", 1), std::string::npos) << c;  // no NaN written as null inside
        EXPECT_EQ(c.find("nan"), std::string::npos) << c;
    }
}

}  // namespace
}  // namespace pluvo

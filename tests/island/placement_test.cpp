/*
 * Checks where the island window is put on the primary monitor and what placing it does to the
 * app. Each table case builds a one-monitor SimDesktop, reads the primary monitor and the work
 * area at its top-left corner, and compares island_window_box for one side. Other tests move the
 * monitor off the origin or feed empty and non-finite values. The fixture opens the island page
 * window, calls island_mode, and checks the stored mode, the box the desktop received, the
 * published state events and the hit-test wakes.
 */
#include "island/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "island/companions.h"
#include "support/companion_windows.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using sim::SimDesktop;
using testing::SimApp;

// Starts from the standard monitor, so its position and its work left and top stay as that sets
// them; only the size, scale, work right (the full width) and work bottom change.
DesktopMonitor monitor(int32_t w, int32_t h, double scale, double work_bottom) {
    DesktopMonitor m = SimDesktop::standard_monitor();
    m.width = w;
    m.height = h;
    m.workRight = w;
    m.workBottom = work_bottom;
    m.scale = scale;
    return m;
}

// One placement case: the side asked for, the only monitor on the desktop, and the box expected
// for it.
struct PlaceCase {
    const char* name;
    Side side;
    DesktopMonitor monitor;
    WindowBox box;
};

// A top box is the window size scaled and centred on the monitor's width at its top edge. At scale
// 1.25 the 480 by 182 window becomes 600 by 228 (227.5 rounded), and x = (1920 - 600) / 2 = 660. A
// left box is centred in the work area's height: (1040 - 256) / 2 = 392, and at scale 1.5, (1040 -
// 384) / 2 = 328. Bottom and right are expected to take the top's and the left's boxes.
TEST(IslandPlacement, SitsAtItsEdgeAtEveryScale) {
    const PlaceCase cases[] = {
        {"top, scale 1", Side::top, monitor(1920, 1080, 1.0, 1040), {720, 0, 480, 182}},
        {"top, scale 1.25", Side::top, monitor(1920, 1080, 1.25, 1040), {660, 0, 600, 228}},
        {"top, scale 1.5", Side::top, monitor(1920, 1080, 1.5, 1040), {600, 0, 720, 273}},
        {"bottom uses the top's place", Side::bottom, monitor(1920, 1080, 1.0, 1040), {720, 0, 480, 182}},
        {"left, panel at the bottom", Side::left, monitor(1920, 1080, 1.0, 1040), {0, 392, 232, 256}},
        {"left, scale 1.5", Side::left, monitor(1920, 1080, 1.5, 1040), {0, 328, 348, 384}},
        {"right uses the left's place", Side::right, monitor(1920, 1080, 1.0, 1040), {0, 392, 232, 256}},
    };
    // A fresh desktop per case, so no case sees another's monitors.
    for (const PlaceCase& c : cases) {
        SimDesktop desktop;
        desktop.set_monitors({c.monitor});
        const PrimaryMonitor m = primary_monitor(&desktop);
        // The work area is looked up at the primary monitor's top-left corner.
        const WorkArea work = work_area_at(&desktop, m.left, m.top);
        EXPECT_EQ(island_window_box(c.side, m, work), c.box) << c.name;
    }
}

// The top box keeps the monitor's top, y = 200, not the work area's 240, with x = 1920 + 720 =
// 2640. The left box is centred in the work area from 240 to 1280: 240 + (1040 - 256) / 2 = 632.
TEST(IslandPlacement, FollowsAPrimaryMonitorAwayFromTheOrigin) {
    // A second monitor at the origin; the primary one to its right and 200 pixels lower, with
    // a 40-pixel panel at its top.
    DesktopMonitor other = monitor(1920, 1080, 1.0, 1040);
    other.primary = false;
    // Work bottom 1280 is the monitor's own bottom, 200 + 1080, so the 40-pixel panel at the top
    // is the only space the work area loses.
    DesktopMonitor primary = monitor(1920, 1080, 1.0, 1280);
    primary.left = 1920;
    primary.top = 200;
    primary.workLeft = 1920;
    primary.workTop = 240;
    primary.workRight = 3840;
    SimDesktop desktop;
    desktop.set_monitors({other, primary});
    const PrimaryMonitor m = primary_monitor(&desktop);
    const WorkArea work = work_area_at(&desktop, m.left, m.top);
    EXPECT_EQ(island_window_box(Side::top, m, work), (WindowBox{2640, 200, 480, 182}));
    EXPECT_EQ(island_window_box(Side::left, m, work), (WindowBox{1920, 632, 232, 256}));
}

// A 0.75 scale reads as 1.0. An empty desktop gives a zero-width monitor with scale 1.0 rather
// than an error. A work-area query at NaN, 1e300 still lands on the only monitor.
TEST(IslandPlacement, MonitorQueriesNeverGoBelowScaleOneOrFail) {
    SimDesktop desktop;
    desktop.set_monitors({monitor(1920, 1080, 0.75, 1040)});  // 72 DPI
    EXPECT_EQ(primary_monitor(&desktop).scale, 1.0);
    desktop.set_monitors({});
    const PrimaryMonitor none = primary_monitor(&desktop);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.scale, 1.0);
    // NaN and far points read as a point on the range's edge; the nearest monitor answers.
    desktop.set_monitors({monitor(1920, 1080, 1.0, 1040)});
    const WorkArea far = work_area_at(&desktop, std::numeric_limits<double>::quiet_NaN(), 1e300);
    EXPECT_EQ(far.bottom, 1040);
}

// With a zero-size monitor and a NaN work left, the work area's width still comes out 0. Each box
// is the unscaled size centred on zero: y = (0 - 256) / 2 = -128 for the left side and x = (0 -
// 480) / 2 = -240 for the top.
TEST(IslandPlacement, ATinyOrEmptyWorkAreaGivesFiniteNumbers) {
    SimDesktop desktop;
    DesktopMonitor m = monitor(0, 0, 1.0, 0);
    m.workLeft = std::numeric_limits<double>::quiet_NaN();
    desktop.set_monitors({m});
    const PrimaryMonitor pm = primary_monitor(&desktop);
    const WorkArea work = work_area_at(&desktop, pm.left, pm.top);
    EXPECT_EQ(work.right - work.left, 0);
    const WindowBox left = island_window_box(Side::left, pm, work);
    EXPECT_EQ(left, (WindowBox{0, -128, 232, 256}));
    const WindowBox top = island_window_box(Side::top, pm, work);
    EXPECT_EQ(top, (WindowBox{-240, 0, 480, 182}));
}

// The window sizes here equal the box sizes expected at scale 1 above, and the top layout reports
// its platform as linux.
TEST(IslandPlacement, StateSizesAddTheShoulders) {
    const IslandLayout top = island_layout_for(Side::top);
    EXPECT_EQ(top.platform, "linux");
    EXPECT_EQ(island_state_size(top, IslandMode::collapsed), std::make_pair(216.0, 34.0));
    EXPECT_EQ(island_window_size(top), std::make_pair(480.0, 182.0));
    const IslandLayout left = island_layout_for(Side::left);
    EXPECT_EQ(island_state_size(left, IslandMode::collapsed), std::make_pair(40.0, 120.0));
    EXPECT_EQ(island_window_size(left), std::make_pair(232.0, 256.0));
}

// Each test starts with the island window open, its native handle kept for reading its box, and
// the stored layout already set for the top side, so placing on the top does not count as a new
// layout.
class IslandModeTest : public ::testing::Test {
protected:
    IslandModeTest() {
        sim.shell.open_page_window(testing::companion_spec("island"));
        handle = *sim.shell.native_window_handle("island");
        sim.state().layout = island_layout_for(Side::top);
    }
    SimApp sim;
    // Tests set fields of flags after companions is built and expect island_mode to see them.
    CompanionFlags flags;
    Companions companions{flags, {}};
    uint64_t handle = 0;
};

// The side comes from the stored settings, not from the mode. The first call places on the top and
// publishes no state, since the layout matches. After islandSide becomes left, the collapsed call
// moves the window to the left box and publishes exactly one state that carries the new side.
TEST_F(IslandModeTest, PlacesEveryTimeAndPublishesOnlyANewLayout) {
    island_mode(*sim.app, companions, IslandMode::expanded);
    EXPECT_EQ(sim.state().islandMode, IslandMode::expanded);
    EXPECT_EQ(sim.desktop.window_box(handle), (WindowBox{720, 0, 480, 182}));
    EXPECT_TRUE(sim.take_events("pluvo:state").empty());

    sim.store().settings.islandSide = Side::left;
    island_mode(*sim.app, companions, IslandMode::collapsed);
    EXPECT_EQ(sim.desktop.window_box(handle), (WindowBox{0, 392, 232, 256}));
    const auto published = sim.take_events("pluvo:state");
    ASSERT_EQ(published.size(), 1u);
    EXPECT_NE(published[0].payload.find(R"("side":"left")"), std::string::npos);
    EXPECT_EQ(sim.state().layout.side, Side::left);
}

// The hit test reads the mode and the layout; re-placing with neither changed lets it sleep.
TEST_F(IslandModeTest, WakesTheHitTestForANewModeOrLayoutOnly) {
    // A first collapsed call wakes nothing, so collapsed counts as no change here. Each later wake
    // comes from the mode turning to expanded or the side turning to left; the repeated expanded
    // call adds none.
    island_mode(*sim.app, companions, IslandMode::collapsed);
    EXPECT_EQ(sim.desktop.follower_wakes(), 0u);
    island_mode(*sim.app, companions, IslandMode::expanded);
    EXPECT_EQ(sim.desktop.follower_wakes(), 1u);
    island_mode(*sim.app, companions, IslandMode::expanded);
    EXPECT_EQ(sim.desktop.follower_wakes(), 1u);
    sim.store().settings.islandSide = Side::left;
    island_mode(*sim.app, companions, IslandMode::expanded);
    EXPECT_EQ(sim.desktop.follower_wakes(), 2u);
}

// While carryActive is set, island_mode makes no desktop call at all but still stores the new
// mode.
TEST_F(IslandModeTest, LeavesTheWindowAloneDuringADrag) {
    flags.carryActive = true;
    // Clears the calls recorded while the fixture opened the window, so only island_mode's calls
    // are checked.
    sim.desktop.take_calls();
    island_mode(*sim.app, companions, IslandMode::peek);
    EXPECT_TRUE(sim.desktop.take_calls().empty());
    EXPECT_EQ(sim.state().islandMode, IslandMode::peek);
}

// A SimApp with no island window opened: island_mode only stores the mode and calls nothing on the
// desktop.
TEST_F(IslandModeTest, WithoutTheWindowOnlyTheModeIsKept) {
    SimApp bare;
    Companions c{flags, {}};
    island_mode(*bare.app, c, IslandMode::expanded);
    EXPECT_EQ(bare.state().islandMode, IslandMode::expanded);
    EXPECT_TRUE(bare.desktop.calls().empty());
}

}  // namespace
}  // namespace pluvo

#include "island/companion_hit_test.h"

#include <gtest/gtest.h>

#include "island/placement.h"
#include "support/companion_windows.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using std::chrono::milliseconds;
using testing::SimApp;

class HitTest : public ::testing::Test {
protected:
    HitTest() {
        sim.shell.open_page_window(testing::companion_spec("island"));
        sim.shell.open_page_window(testing::companion_spec("pet"));
        island = *sim.shell.native_window_handle("island");
        pet = *sim.shell.native_window_handle("pet");
        sim.desktop.add_window(island, WindowBox{720, 0, 480, 182});
        sim.desktop.add_window(pet, WindowBox{1000, 500, 300, 330});
        sim.state().layout = island_layout_for(Side::top);
        sim.state().islandShown = true;
    }

    // One pass with the pointer at (x, y), then the wait it asks for on the sim clock.
    Duration pass(int32_t x, int32_t y, bool held = false) {
        sim.desktop.set_pointer(x, y, held);
        const Duration wait = hit_pass(*sim.app, flags, state);
        sim.clock.advance(wait);
        return wait;
    }
    std::vector<std::string> flags_sent() {
        std::vector<std::string> out;
        for (auto& e : sim.shell.take_events()) {
            if (e.name == "pluvo:hover" || e.name == "pluvo:near") out.push_back(e.name.substr(6) + " " + e.payload);
        }
        return out;
    }
    bool island_through() { return sim.desktop.click_through(island).value_or(false); }
    bool pet_through() { return sim.desktop.click_through(pet).value_or(false); }

    SimApp sim;
    CompanionFlags flags;
    HitState state;
    uint64_t island = 0;
    uint64_t pet = 0;
};

// The collapsed pill spans x 852..1068, y 0..34; its grip x 862..890.

TEST_F(HitTest, StartsClickThroughWithHoverFalse) {
    EXPECT_EQ(pass(100, 900), kHitSlowPeriod);
    EXPECT_TRUE(island_through());
    EXPECT_TRUE(pet_through());
    EXPECT_EQ(flags_sent(), (std::vector<std::string>{"hover false"}));
}

TEST_F(HitTest, ARestOnThePillHoversAfterFortyMilliseconds) {
    pass(100, 900);
    flags_sent();
    EXPECT_EQ(pass(960, 15), kHitSlowPeriod);  // the rest begins
    EXPECT_TRUE(island_through());
    EXPECT_EQ(pass(962, 16), kHitFastPeriod);  // 45 ms later, 2 px away
    EXPECT_FALSE(island_through());
    EXPECT_EQ(flags_sent(), (std::vector<std::string>{"hover true"}));
    // Hovered, the whole pill keeps it, grip included; off the pill it ends.
    pass(870, 10);
    EXPECT_TRUE(flags_sent().empty());
    pass(500, 500);
    EXPECT_TRUE(island_through());
    EXPECT_EQ(flags_sent(), (std::vector<std::string>{"hover false"}));
}

TEST_F(HitTest, MovingBeyondSixteenPixelsRestartsTheRest) {
    pass(100, 900);
    flags_sent();
    pass(960, 15);
    pass(977, 15);  // 17 px: a new rest
    EXPECT_TRUE(flags_sent().empty());
    pass(976, 15);  // 1 px from the new anchor, 45 ms on
    EXPECT_EQ(flags_sent(), (std::vector<std::string>{"hover true"}));

    HitState fresh;
    state = fresh;
    pass(960, 15);
    sim.shell.take_events();
    pass(976, 15);  // exactly 16 px still rests
    EXPECT_EQ(flags_sent(), (std::vector<std::string>{"hover true"}));
}

TEST_F(HitTest, TheGripTakesInputAtOnceWithoutHover) {
    pass(100, 900);
    flags_sent();
    pass(870, 15);
    EXPECT_FALSE(island_through());
    EXPECT_TRUE(flags_sent().empty());
}

TEST_F(HitTest, APressThroughThePillIsNearNeverHover) {
    pass(100, 900);
    flags_sent();
    pass(960, 15, true);
    EXPECT_TRUE(island_through());  // the press went to the window below
    EXPECT_EQ(flags_sent(), (std::vector<std::string>{"near true"}));
    for (int i = 0; i < 5; ++i) pass(960, 15);  // released and held still: still near, no hover
    EXPECT_TRUE(flags_sent().empty());
    EXPECT_TRUE(island_through());
    pass(500, 500);
    EXPECT_EQ(flags_sent(), (std::vector<std::string>{"near false"}));
}

TEST_F(HitTest, AHeldButtonKeepsAnOpenIslandUntilRelease) {
    sim.state().islandMode = IslandMode::expanded;  // x 720..1200, y 0..182
    pass(1000, 150);
    EXPECT_FALSE(island_through());
    flags_sent();
    pass(1000, 400, true);  // dragged out of the island
    EXPECT_FALSE(island_through());
    EXPECT_TRUE(flags_sent().empty());
    pass(1000, 400, false);
    EXPECT_TRUE(island_through());
    EXPECT_EQ(flags_sent(), (std::vector<std::string>{"hover false"}));
}

TEST_F(HitTest, AHiddenIslandIsNeverHovered) {
    sim.state().islandShown = false;
    sim.state().islandMode = IslandMode::expanded;
    pass(1000, 100);
    pass(1000, 100);
    EXPECT_TRUE(island_through());
    EXPECT_EQ(flags_sent(), (std::vector<std::string>{"hover false"}));
}

TEST_F(HitTest, ADragLeavesTheIslandAloneAndStartsAfresh) {
    pass(870, 15);
    flags_sent();
    sim.desktop.take_calls();
    flags.carryActive = true;
    pass(100, 900);
    EXPECT_TRUE(flags_sent().empty());
    for (const auto& call : sim.desktop.take_calls()) EXPECT_EQ(call.find("click_through 1"), std::string::npos) << call;
    flags.carryActive = false;
    pass(100, 900);
    EXPECT_TRUE(island_through());
    EXPECT_EQ(flags_sent(), (std::vector<std::string>{"hover false"}));
}

TEST_F(HitTest, ThePetTakesInputOverItsBody) {
    struct Case {
        const char* name;
        bool box, takesInput;
        int32_t x, y;
        bool hit;
    };
    // The default body: 136 x 124 at the bottom centre of the 300 x 330 window.
    const Case cases[] = {
        {"body", false, false, 1100, 800, true},
        {"body's left edge", false, false, 1082, 800, true},
        {"left of the body", false, false, 1081, 800, false},
        {"above the body", false, false, 1100, 705, false},
        {"box set: inside it", true, false, 1005, 505, true},
        {"box set: its last pixel", true, false, 1009, 509, true},
        {"box set: its right edge", true, false, 1010, 505, false},
        {"box set: its bottom edge", true, false, 1005, 510, false},
        {"box set: the body no longer counts", true, false, 1100, 800, false},
        {"whole window takes input", false, true, 1005, 600, true},
        {"outside the window", false, true, 999, 600, false},
    };
    for (const Case& c : cases) {
        {
            std::unique_lock lock = lock_pet_hit_box(flags);
            flags.petHitBox = c.box ? HitBox{true, 0, 0, 10, 10} : HitBox{};
        }
        flags.petTakesInput = c.takesInput;
        state.petInteractive = Tri::unset;
        pass(c.x, c.y);
        EXPECT_EQ(!pet_through(), c.hit) << c.name;
    }
}

// Between passes the thread sleeps until something moves, except while a rest on the pill is
// being timed; while a companion is shown it asks for the pointer now and then (warps).
TEST_F(HitTest, SleepsUnlessARestIsTimed) {
    struct Step {
        int32_t x, y;
        bool held;
        bool due;
    };
    const Step steps[] = {
        {100, 900, false, false},  // away from both
        {960, 15, false, true},    // a rest on the pill begins
        {961, 15, false, false},   // 45 ms later: hovered, nothing more by time
        {500, 500, false, false},  // left
        {960, 15, true, false},    // pressed through the pill: near, no rest
        {100, 900, false, false},
        {870, 10, false, false},   // the grip: interactive at once
        {1150, 820, false, false}, // the pet's body
    };
    for (const Step& step : steps) {
        pass(step.x, step.y, step.held);
        EXPECT_EQ(hit_pass_due(state), step.due) << step.x << "," << step.y;
        EXPECT_EQ(hit_warp_check(state), std::optional(kWarpCheck)) << step.x << "," << step.y;
    }
    // Nothing shown: no warp can change an answer.
    sim.state().islandShown = false;
    sim.state().petMode = PetMode::none;
    pass(960, 15);
    EXPECT_FALSE(hit_pass_due(state));
    EXPECT_EQ(hit_warp_check(state), std::nullopt);
    sim.state().petMode = PetMode::full;
    pass(960, 15);
    EXPECT_EQ(hit_warp_check(state), std::optional(kWarpCheck));
    // A window not found yet is looked for again by time.
    HitState fresh;
    fresh.islandHandle = island;
    EXPECT_TRUE(hit_pass_due(fresh));
}

TEST_F(HitTest, AFailedPointerReadIsTheOrigin) {
    sim.desktop.fail_pointer(true);
    state.petInteractive = Tri::unset;
    EXPECT_EQ(hit_pass(*sim.app, flags, state), kHitSlowPeriod);
    EXPECT_TRUE(island_through());
    EXPECT_TRUE(pet_through());
}

}  // namespace
}  // namespace pluvo

namespace pluvo {
namespace {

// The collapsed pill and its grip at scales 1.5 and 2, on either side. The pill is its size plus a
// 10-unit shoulder at each end of its length, centred in the window; the grip runs from the end of
// the leading shoulder for 28 units.
TEST(HitTestScaled, ThePillAndItsGripFollowTheSideAndTheScale) {
    struct Case {
        Side side;
        double scale;
        WindowBox window;
        ContentRect pill;  // x, y, w, h in pixels
        int32_t grip_from, grip_to;  // along the pill's length
    };
    const Case cases[] = {
        {Side::left, 1.5, WindowBox{0, 328, 348, 384}, {0, 430, 60, 180, 1.5}, 445, 487},
        {Side::left, 2.0, WindowBox{0, 300, 464, 512}, {0, 436, 80, 240, 2.0}, 456, 512},
        {Side::top, 1.5, WindowBox{600, 0, 720, 273}, {798, 0, 324, 51, 1.5}, 813, 855},
        {Side::top, 2.0, WindowBox{480, 0, 960, 364}, {744, 0, 432, 68, 2.0}, 764, 820},
    };
    for (const Case& c : cases) {
        const bool left = c.side == Side::left;
        SCOPED_TRACE(std::string(left ? "left" : "top") + " at scale " + std::to_string(c.scale));
        testing::SimApp sim;
        sim.shell.open_page_window(testing::companion_spec("island"));
        const uint64_t island = *sim.shell.native_window_handle("island");
        DesktopMonitor m = sim::SimDesktop::standard_monitor();
        m.scale = c.scale;
        sim.desktop.set_monitors({m});
        sim.desktop.add_window(island, c.window);
        sim.state().layout = island_layout_for(c.side);
        sim.state().islandShown = true;

        const ContentRect rect =
            island_content_rect(c.window, island_geometry(sim.state().layout), IslandMode::collapsed, c.scale);
        EXPECT_EQ(rect.x, c.pill.x);
        EXPECT_EQ(rect.y, c.pill.y);
        EXPECT_EQ(rect.w, c.pill.w);
        EXPECT_EQ(rect.h, c.pill.h);

        // On the grip the island takes the press at once; on the pill beside it a rest only
        // begins; off the pill's breadth it stays click-through.
        const double thick = left ? c.pill.w : c.pill.h;
        const auto at = [&](double along, double across) {
            return left ? std::pair{static_cast<int32_t>(across), static_cast<int32_t>(along)}
                        : std::pair{static_cast<int32_t>(along), static_cast<int32_t>(across)};
        };
        const struct {
            std::pair<int32_t, int32_t> point;
            bool grip;
        } probes[] = {
            {at(c.grip_from - 2, thick / 2), false}, {at(c.grip_from + 1, thick / 2), true},
            {at(c.grip_to - 2, thick / 2), true},    {at(c.grip_to + 1, thick / 2), false},
            {at(c.grip_from + 5, thick + 1), false},
        };
        for (const auto& p : probes) {
            CompanionFlags flags;
            HitState state;
            sim.desktop.set_pointer(p.point.first, p.point.second);
            hit_pass(*sim.app, flags, state);
            EXPECT_EQ(sim.desktop.click_through(island), !p.grip) << p.point.first << "," << p.point.second;
        }
    }
}

}  // namespace
}  // namespace pluvo

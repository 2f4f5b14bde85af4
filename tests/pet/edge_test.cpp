// The pet at the screen edge: the docked window, edge detection, the slide off an edge,
// the handle drag and the side peek.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pet/pet.h"
#include "sim_pet_env.h"

namespace pluvo::pet::testing {
namespace {

// One row of the docking table: a work area, the stored side and spot, and the window rectangle,
// handle offset and hit box that dock_window must produce for them.
struct DockCase {
    const char* name;
    WorkArea area;
    Side side;
    double spot;
    // Window rectangle as x, y, width, height in physical pixels; at scale 1.5 the 372 by 224
    // window becomes 558 by 336.
    std::array<int32_t, 4> rect;
    // Handle offset along the docked edge inside the window, in logical units: the scale 1.5 row
    // still expects 112, not 168.
    double along;
    // Present flag, then left, top, right, bottom inside the window in physical pixels. It is a
    // 24-wide strip on the docked edge reaching 38 either side of along, e.g. left spot 1 gives
    // along 224 and 186 to 262.
    HitBox box;
};

class DockGeometry : public ::testing::TestWithParam<DockCase> {};

TEST_P(DockGeometry, WindowHandleAndHitBox) {
    const DockCase& c = GetParam();
    Rig rig(PetStart{.spot = c.spot, .side = c.side});
    rig.env.monitors = {c.area};
    rig.pet.window = true;
    // False asks for the plain docked window, where only the hit box takes the mouse.
    dock_window(rig.pet, rig.env, false);
    ASSERT_EQ(rig.env.rects.size(), 1u);
    // The spot spreads the window over the free travel along the edge: left spot 0.5 gives y =
    // (1040 - 224) * 0.5 = 408.
    EXPECT_EQ(rig.env.rects[0], c.rect);
    ASSERT_TRUE(rig.pet.lastDock);
    EXPECT_EQ(rig.pet.lastDock->along, c.along);
    EXPECT_EQ(rig.env.box, c.box);
    EXPECT_FALSE(rig.env.takesInput);

    // Peeking from the side: the same window, all of it taking the mouse.
    dock_window(rig.pet, rig.env, true);
    // With peek true the box is dropped and the whole window takes input instead.
    EXPECT_TRUE(rig.env.takesInput);
    EXPECT_FALSE(rig.env.box.present);
    EXPECT_EQ(rig.env.rects.size(), 1u);  // unchanged rectangle: no window call
    // Only one dock event is recorded across both calls: the second keeps the same edge and along.
    EXPECT_EQ(rig.env.take("pluvo:dock").size(), 1u);
}

// WorkArea reads left, top, right, bottom, then scale. The offset row bears this out: the window
// clamped to the end stops at its right bound, 1648 + 372 = 2020.
constexpr WorkArea kHd{0, 0, 1920, 1040, 1.0};

// On top and bottom the handle point is spot times width, so 0.2 gives 384 = 70 + 314. Middle
// points are moved aside: 0.45 (864) goes left to 790, while 0.5 (960) goes right to 1130. At an
// end the window is clamped and along takes the rest: 0.9 in the offset area gives 100 + 1728 =
// 1828, the window stops at 1648, and along is 180.
INSTANTIATE_TEST_SUITE_P(
    Table, DockGeometry,
    ::testing::Values(
        DockCase{"left_spot_0_stops_at_the_top", kHd, Side::left, 0, {0, 0, 372, 224}, 0, {true, 0, -38, 24, 38}},
        DockCase{"left_spot_1_stops_at_the_bottom", kHd, Side::left, 1, {0, 816, 372, 224}, 224,
                 {true, 0, 186, 24, 262}},
        DockCase{"left_middle", kHd, Side::left, 0.5, {0, 408, 372, 224}, 112, {true, 0, 74, 24, 150}},
        DockCase{"right_middle", kHd, Side::right, 0.5, {1548, 408, 372, 224}, 112, {true, 348, 74, 372, 150}},
        DockCase{"top_middle_keeps_out_right", kHd, Side::top, 0.5, {1072, 0, 372, 224}, 58, {true, 20, 0, 96, 24}},
        DockCase{"top_near_middle_keeps_out_left", kHd, Side::top, 0.45, {476, 0, 372, 224}, 314,
                 {true, 276, 0, 352, 24}},
        DockCase{"top_left_part", kHd, Side::top, 0.2, {70, 0, 372, 224}, 314, {true, 276, 0, 352, 24}},
        DockCase{"top_corner_clamped", kHd, Side::top, 0, {0, 0, 372, 224}, 0, {true, -38, 0, 38, 24}},
        DockCase{"bottom_right_part", kHd, Side::bottom, 0.7, {1030, 816, 372, 224}, 314,
                 {true, 276, 200, 352, 224}},
        DockCase{"left_at_scale_1_5", WorkArea{0, 0, 2880, 1560, 1.5}, Side::left, 0.5, {0, 612, 558, 336}, 112,
                 {true, 0, 111, 36, 225}},
        DockCase{"top_end_clamped_in_an_offset_work_area", WorkArea{100, 30, 2020, 1070, 1.0}, Side::top, 0.9, {1648, 30, 372, 224},
                 180, {true, 142, 0, 218, 24}}),
    [](const ::testing::TestParamInfo<DockCase>& p) { return std::string(p.param.name); });

// One edge-detection row: the pet position, the side expected or none, and the near value the edge
// payload must carry.
struct EdgeCase {
    const char* name;
    WorkArea area;
    double x;
    double y;
    std::optional<Side> side;
    double sent;  // near as sent
};

class EdgeDetection : public ::testing::TestWithParam<EdgeCase> {};

// Each row sets only the position on a fresh rig, so every call is the first edge report and must
// be sent.
TEST_P(EdgeDetection, NearestZoneWithinReachEarlierOnATie) {
    const EdgeCase& c = GetParam();
    Rig rig;
    rig.env.monitors = {c.area};
    rig.pet.x = c.x;
    rig.pet.y = c.y;
    // False is the payload's dock flag; the next test covers true.
    detect_edge(rig.pet, rig.env, false);
    EXPECT_EQ(rig.pet.edgeSide, c.side);
    const auto sent = rig.env.take("pluvo:edge");
    ASSERT_EQ(sent.size(), 1u);
    // Compared against write_edge_payload, so this table checks the choice of side and near, not
    // the text format.
    EXPECT_EQ(sent[0], write_edge_payload(c.side, c.sent, false));
}

// Near falls with distance from the edge: left x 21 gives 1, x 30 gives 0.75, x 56 is out of
// reach. The top is measured by the head, so y 82 is as near the top as x 30 is to the left. Ties
// go to left over right and to a side over the top.
INSTANTIATE_TEST_SUITE_P(
    Table, EdgeDetection,
    ::testing::Values(EdgeCase{"left_30_sends_0_75", kHd, 30, 600, Side::left, 0.75},
                      EdgeCase{"left_inner_is_1", kHd, 21, 600, Side::left, 1},
                      EdgeCase{"left_at_reach_is_none", kHd, 56, 600, std::nullopt, 0},
                      EdgeCase{"outside_left_still_left", kHd, -40, 600, Side::left, 1},
                      EdgeCase{"right", kHd, 1900, 600, Side::right, 1},
                      EdgeCase{"top_by_the_head", kHd, 900, 92, Side::top, 0.65},
                      EdgeCase{"left_wins_a_tie_with_right", WorkArea{0, 0, 100, 1040, 1}, 50, 600, Side::left,
                               0.15},
                      EdgeCase{"left_wins_a_tie_with_top", kHd, 30, 82, Side::left, 0.75},
                      EdgeCase{"right_wins_a_tie_with_top", kHd, 1890, 82, Side::right, 0.75},
                      EdgeCase{"nearer_top_wins", kHd, 40, 60, Side::top, 1},
                      EdgeCase{"feet_above_the_top_is_none", kHd, 30, 0, std::nullopt, 0},
                      EdgeCase{"far_below_is_none", kHd, 30, 1280, std::nullopt, 0},
                      EdgeCase{"far_left_is_none", kHd, -56, 600, std::nullopt, 0}),
    [](const ::testing::TestParamInfo<EdgeCase>& p) { return std::string(p.param.name); });

// With docking allowed, a found side sends dock true. No side sends a null side, near 0.0 and dock
// false.
TEST(PetEdge, TheEdgePayloadSaysWhetherItDocks) {
    Rig rig;
    rig.pet.x = 30;
    rig.pet.y = 600;
    detect_edge(rig.pet, rig.env, true);
    EXPECT_EQ(rig.env.take("pluvo:edge"), std::vector<std::string>{R"({"side":"left","near":0.75,"dock":true})"});
    rig.pet.x = 900;
    detect_edge(rig.pet, rig.env, true);
    EXPECT_EQ(rig.env.take("pluvo:edge"), std::vector<std::string>{R"({"side":null,"near":0.0,"dock":false})"});
}

// A pet released gently near the left edge at (40, 500), in carry mode.
void docking_left(Rig& rig) {
    // The pet is put straight into Drag, so the first step already sees the button held at the
    // drop point.
    rig.standing_at(900);
    rig.pet.state = PetState{.kind = Kind::Drag};
    rig.env.pointer = {40, 500};
    rig.env.button = true;
    rig.step(16);
    // The first step has to turn the held pointer into carrying, otherwise the release below would
    // not be a drop.
    ASSERT_TRUE(rig.pet.carrying);
    rig.env.button = false;
    rig.step(16);
    // A release at the left edge with no movement between steps must start Docking rather than a
    // fall.
    ASSERT_EQ(rig.kind(), Kind::Docking);
}

TEST(PetDocking, SlidesOutIn340MsAfterADip) {
    Rig rig;
    docking_left(rig);
    // Timing is counted from the state's start, so the clock jump below lands exactly 1 ms before
    // the 340 ms end.
    const Instant started = rig.pet.state.started;
    rig.env.events.clear();
    rig.step(100);
    // After 100 ms the pet has first dipped inward from 40 before sliding out.
    EXPECT_GT(rig.pet.x, 40);  // first a little back from the edge
    rig.env.clock.advance(started + std::chrono::milliseconds(339) - rig.env.now());
    pet_step(rig.pet, rig.env);
    EXPECT_EQ(rig.kind(), Kind::Docking);
    EXPECT_LT(rig.pet.x, -100);
    // The hello comes only when the slide ends.
    EXPECT_TRUE(rig.env.hellos.empty());

    rig.step(1);
    EXPECT_EQ(rig.kind(), Kind::Hidden);
    EXPECT_EQ(rig.env.visibility.back(), false);
    EXPECT_FALSE(rig.pet.carrying);
    EXPECT_FALSE(rig.pet.edgeSide);
    ASSERT_EQ(rig.env.hellos.size(), 1u);
    EXPECT_EQ(rig.env.hellos[0].first, Side::left);
    // The stored spot is the drop height less 52, over the work-area height: 448 / 1040.
    EXPECT_DOUBLE_EQ(rig.env.hellos[0].second, (500 - 52) / 1040.0);
    // The position is reset to 78 from the left, on the floor at y 1040, ready for a later show.
    EXPECT_EQ(rig.pet.x, 78);  // a later show puts it on the floor by that edge
    EXPECT_EQ(rig.pet.y, 1040);
    // A zeroed lastRect makes the next show set the window again.
    EXPECT_EQ(rig.pet.lastRect, (std::array<int32_t, 4>{}));
    EXPECT_EQ(rig.env.take("pluvo:pet-carry").back(), "null");
    EXPECT_EQ(rig.pet.side, Side::right);  // it comes back through Spot once stored
}

// The end is a deadline, not a step count: it takes ceil(340 / frame) steps, 22 at 16 ms, 4 at 100
// ms, 2 at 170 ms, the last step overshooting.
TEST(PetDocking, TakesThe340MsWhateverTheFrameRate) {
    for (const double frame : {16.0, 100.0, 170.0}) {
        Rig rig;
        docking_left(rig);
        int steps = 0;
        while (rig.kind() == Kind::Docking && steps < 100) {
            rig.step(frame);
            ++steps;
        }
        EXPECT_EQ(steps, static_cast<int>(std::ceil(340 / frame))) << frame;
    }
}

TEST(PetDocking, TheStoredSpotStaysBetweenATenthAndNineTenths) {
    Rig rig;
    rig.pet.window = true;
    rig.pet.x = 1800;
    rig.pet.y = 60;
    rig.pet.edgeSide = Side::top;
    // Called directly with edgeSide top, so the slide runs on y and starts from 60.
    start_dock(rig.pet, rig.env);
    ASSERT_EQ(rig.kind(), Kind::Docking);
    EXPECT_EQ(rig.pet.state.side, Side::top);
    EXPECT_EQ(rig.pet.state.from, 60);
    rig.step(400);
    ASSERT_EQ(rig.env.hellos.size(), 1u);
    // 1800 / 1920 = 0.9375 is lowered to 0.9.
    EXPECT_EQ(rig.env.hellos[0], (std::pair<Side, double>{Side::top, 0.9}));
    // A top slide leaves x untouched.
    EXPECT_EQ(rig.pet.x, 1800);

    Rig high;
    docking_left(high);
    // from is reset to the current x so the slide restarts from where the pet now stands.
    high.pet.state.from = high.pet.x;
    high.pet.y = 60;
    high.step(400);
    // (60 - 52) / 1040, about 0.008, is raised to 0.1.
    EXPECT_EQ(high.env.hellos[0].second, 0.1);
}

// A tucked handle at the right edge, grabbed with the pointer on it.
void grabbed_handle(Rig& rig) {
    rig.pet.window = true;
    rig.pet.side = Side::right;
    rig.pet.handleWanted = true;
    // With these fields set, tuck_or_hide must choose Tucked, as asserted next.
    tuck_or_hide(rig.pet, rig.env);
    ASSERT_EQ(rig.kind(), Kind::Tucked);
    // Pointer on the right-edge strip at half the work-area height.
    rig.env.pointer = {1910, 520};
    rig.env.button = true;
    rig.cmd(pet_command::Grab{});
    ASSERT_EQ(rig.kind(), Kind::TuckedGrab);
    // Events are cleared so later takes see only what the drag sends.
    rig.env.events.clear();
}

TEST(PetHandle, AClickWithoutAMoveStaysTucked) {
    Rig rig;
    grabbed_handle(rig);
    // A 3 by 2 move stays below the drag threshold, so the grab is still only a grab.
    rig.env.pointer = {1907, 522};
    rig.step(16);
    EXPECT_EQ(rig.kind(), Kind::TuckedGrab);
    rig.env.button = false;
    rig.step(16);
    EXPECT_EQ(rig.kind(), Kind::Tucked);
}

TEST(PetHandle, DraggedToTheNearestEdgeNeverInTheTopMiddle) {
    Rig rig;
    grabbed_handle(rig);
    rig.env.pointer = {960, 100};
    rig.step(16);
    ASSERT_EQ(rig.kind(), Kind::Handle);
    EXPECT_TRUE(rig.env.takesInput);
    EXPECT_FALSE(rig.env.box.present);
    // The window spans the whole work area while the handle is dragged, so the pointer is tracked
    // anywhere.
    EXPECT_EQ(rig.env.rects.back(), (std::array<int32_t, 4>{0, 0, 1920, 1040}));
    // The top middle is avoided, so along becomes 1130, as in the dock table's top_middle row.
    EXPECT_EQ(rig.env.take("pluvo:handle"),
              std::vector<std::string>{R"({"x":960.0,"y":100.0,"edge":"top","along":1130.0})"});

    rig.step(16);  // nothing moved: nothing sent
    EXPECT_TRUE(rig.env.take("pluvo:handle").empty());

    rig.env.pointer = {30, 1030};  // bottom is nearer than left; the spot keeps 50 units in
    rig.step(16);
    EXPECT_EQ(rig.env.take("pluvo:handle"),
              std::vector<std::string>{R"({"x":30.0,"y":1030.0,"edge":"bottom","along":50.0})"});

    rig.env.pointer = {700, 520};  // top and bottom tie: top
    rig.env.button = false;
    rig.step(16);
    EXPECT_EQ(rig.kind(), Kind::Tucked);
    EXPECT_EQ(rig.pet.side, Side::top);
    // The stored spot is the pointer's x over the width.
    EXPECT_DOUBLE_EQ(rig.pet.spot, 700 / 1920.0);
    // The place is stored once, on release only, not while dragging.
    ASSERT_EQ(rig.env.places.size(), 1u);
    EXPECT_EQ(rig.env.places[0], (std::pair<Side, double>{Side::top, 700 / 1920.0}));
    // Back to strip-only input with the hit box.
    EXPECT_FALSE(rig.env.takesInput);
    EXPECT_TRUE(rig.env.box.present);
}

TEST(PetHandle, ReleasingAfterHandleModeEndedHidesThePet) {
    Rig rig;
    grabbed_handle(rig);
    rig.env.pointer = {1900, 300};
    rig.step(16);
    ASSERT_EQ(rig.kind(), Kind::Handle);
    rig.cmd(pet_command::Tuck{false});
    // A Tuck command during a handle drag does not end the drag.
    EXPECT_EQ(rig.kind(), Kind::Handle);
    rig.env.button = false;
    rig.step(16);
    // That command still counts: the release hides the pet instead of tucking, though the place is
    // stored.
    EXPECT_EQ(rig.kind(), Kind::Hidden);
    EXPECT_EQ(rig.env.visibility.back(), false);
    EXPECT_EQ(rig.env.places.size(), 1u);
}

TEST(PetHandle, SyncDuringADragSendsTheHandleAgain) {
    Rig rig;
    grabbed_handle(rig);
    rig.env.pointer = {1900, 300};
    rig.step(16);
    // This second step sends nothing, since the pointer has not moved.
    rig.step(16);
    rig.env.events.clear();
    rig.cmd(pet_command::Sync{});
    // Sync forces the next step to resend the handle although nothing moved.
    rig.step(16);
    EXPECT_EQ(rig.env.take("pluvo:handle").size(), 1u);
}

TEST(PetPeek, IgnoresAPressHeldFromBeforeAndRetreatsOnAPressOutside) {
    // Docked on the left, the peeking pet faces right into the screen, dir 1.
    Rig rig(PetStart{.side = Side::left});
    rig.env.button = true;
    // The button is already down when the peek starts; that press must not count.
    rig.cmd(pet_command::SidePeek{});
    ASSERT_EQ(rig.kind(), Kind::Peeking);
    EXPECT_EQ(rig.pet.facing, 1);
    EXPECT_EQ(rig.env.visibility, std::vector<bool>{true});
    EXPECT_TRUE(rig.env.takesInput);
    EXPECT_EQ(rig.env.take("pluvo:pose"), std::vector<std::string>{R"({"act":"side","dir":1,"px":0.0})"});
    rig.env.pointer = {1000, 500};
    rig.step(50);  // still the old press
    EXPECT_EQ(rig.kind(), Kind::Peeking);
    rig.env.button = false;
    rig.step(50);
    rig.env.button = true;
    rig.env.pointer = {100, 500};  // a new press inside the docked window
    rig.step(50);
    EXPECT_EQ(rig.kind(), Kind::Peeking);
    rig.env.button = false;
    rig.step(50);
    rig.env.button = true;
    rig.env.pointer = {1000, 500};
    rig.step(50);
    // A fresh press outside the window starts the retreat with the sideout pose.
    ASSERT_EQ(rig.kind(), Kind::Retreating);
    EXPECT_EQ(rig.env.take("pluvo:pose"), std::vector<std::string>{R"({"act":"sideout","dir":1,"px":0.0})"});
    // The retreat lasts 340 ms: still retreating at 339, hidden at 340.
    rig.step(339);
    EXPECT_EQ(rig.kind(), Kind::Retreating);
    rig.step(1);
    EXPECT_EQ(rig.kind(), Kind::Hidden);
    EXPECT_EQ(rig.env.visibility.back(), false);
}

TEST(PetPeek, RetreatsAfterNinetySecondsCountedFromTheLastPeek) {
    // Docked on the right, the pet faces left, -1.
    Rig rig(PetStart{.side = Side::right});
    rig.cmd(pet_command::SidePeek{});
    EXPECT_EQ(rig.pet.facing, -1);
    rig.step(60000);
    rig.cmd(pet_command::SidePeek{});  // prolonged
    rig.step(60000);
    // 120 s after the first peek but only 60 s after the last one.
    EXPECT_EQ(rig.kind(), Kind::Peeking);
    rig.step(30000);
    // Now 90 s after the last peek.
    EXPECT_EQ(rig.kind(), Kind::Retreating);
}

TEST(PetTucked, EveryWakeUpDocksAgainForAChangedWorkArea) {
    Rig rig(PetStart{.spot = 0.5, .side = Side::left});
    rig.pet.window = true;
    rig.cmd(pet_command::Tuck{true});
    ASSERT_EQ(rig.kind(), Kind::Tucked);
    // Tucked at spot 0.5: (1040 - 224) / 2 = 408.
    EXPECT_EQ(rig.env.rects.back(), (std::array<int32_t, 4>{0, 408, 372, 224}));
    rig.env.monitors = {WorkArea{0, 0, 1920, 1000, 1.0}};
    // Tucked waits 60 s, so this one step is exactly one wake-up.
    rig.step(60000);
    // Re-docked for the shorter area: (1000 - 224) / 2 = 388.
    EXPECT_EQ(rig.env.rects.back(), (std::array<int32_t, 4>{0, 388, 372, 224}));
    EXPECT_EQ(rig.env.take("pluvo:dock").size(), 1u);  // the handle stays where it was in the window
}

}  // namespace
}  // namespace pluvo::pet::testing

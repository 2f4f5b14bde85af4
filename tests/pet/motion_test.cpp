// The falling, bouncing, grabbed and dragged pet, on virtual time.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "pet/pet.h"
#include "sim_pet_env.h"

namespace pluvo::pet::testing {
namespace {

constexpr double kTick = 15.625;  // ms; 1/64 s keeps the arithmetic exact
constexpr double kFloor = 1040;

// Each pose payload begins with the eight characters {"act":", so the act name runs from index 8
// to the next quote. Reading through take forgets every event.
std::vector<std::string> acts(SimPetEnv& env) {
    std::vector<std::string> out;
    for (const auto& p : env.take("pluvo:pose")) out.push_back(p.substr(8, p.find('"', 8) - 8));
    return out;
}

// A pet one pixel above the floor that hits it on the next 1/64 s step at `impact`.
void about_to_land(Rig& rig, uint8_t bounces, double impact, double peak = 0) {
    rig.standing_at(900);
    rig.pet.y = kFloor - 1;
    rig.pet.vx = 100;
    // Gravity adds 2200/64 over one 1/64 s step, so vy is exactly `impact` on the step that
    // crosses the last pixel.
    rig.pet.vy = impact - 2200.0 / 64;
    rig.pet.state = PetState::fall(bounces, false, peak);
}

struct ImpactCase {
    const char* name;
    uint8_t bounces;
    double impact;
    double peak;
    const char* pose;
    double landFor;  // 0: it bounced
};

class FloorImpact : public ::testing::TestWithParam<ImpactCase> {};

TEST_P(FloorImpact, BouncesAboveSixHundredAtMostTwiceAndLandsDizzyAboveElevenFifty) {
    const ImpactCase& c = GetParam();
    Rig rig;
    about_to_land(rig, c.bounces, c.impact, c.peak);
    rig.step(kTick);
    EXPECT_EQ(acts(rig.env), std::vector<std::string>{c.pose});
    EXPECT_EQ(rig.pet.y, kFloor);
    // A bounce keeps 0.28 of the impact, upward. It also keeps 0.6 of the horizontal speed after
    // one step's drag, where 0.985 per 1/60 s is raised to 60/64 for a 1/64 s step. A landing
    // stops the pet for 0.42 s, or 1.5 s when dizzy.
    if (c.landFor == 0) {
        ASSERT_EQ(rig.kind(), Kind::Fall);
        EXPECT_EQ(rig.pet.state.bounces, c.bounces + 1);
        EXPECT_DOUBLE_EQ(rig.pet.vy, -0.28 * c.impact);
        EXPECT_DOUBLE_EQ(rig.pet.vx, 100 * std::pow(0.985, 60.0 / 64) * 0.6);
    } else {
        ASSERT_EQ(rig.kind(), Kind::Land);
        EXPECT_EQ(rig.pet.vx, 0);
        EXPECT_EQ(rig.pet.vy, 0);
        EXPECT_NEAR(rig.seconds_left(), c.landFor, 1e-9);
    }
}

// An impact of 600 is not above 600, so it lands, and after two bounces there is no third, even at
// 1500. An impact of 1150 lands and 1200 is dizzy. The peak carried in the fall state also counts:
// 1200 makes a soft 500 dizzy, while 900 still allows the second bounce.
INSTANTIATE_TEST_SUITE_P(Table, FloorImpact,
                         ::testing::Values(ImpactCase{"at_600_lands", 0, 600, 0, "land", 0.42},
                                           ImpactCase{"above_600_bounces", 0, 700, 0, "bounce", 0},
                                           ImpactCase{"second_bounce", 1, 700, 900, "bounce", 0},
                                           ImpactCase{"no_third_bounce", 2, 1500, 0, "dizzy", 1.5},
                                           ImpactCase{"dizzy_above_1150", 2, 1200, 0, "dizzy", 1.5},
                                           ImpactCase{"land_at_1100", 2, 1100, 0, "land", 0.42},
                                           ImpactCase{"land_at_1150", 2, 1150, 0, "land", 0.42},
                                           ImpactCase{"earlier_peak_makes_dizzy", 1, 500, 1200, "dizzy", 1.5}),
                         [](const ::testing::TestParamInfo<ImpactCase>& p) { return std::string(p.param.name); });

// The loop steps 16 ms at a time until the pet stands, for at most 400 steps. The two draws serve
// only the choice after the dizzy landing, where 0.9 is a stand.
TEST(PetFall, AThrowFallsBouncesFallsAgainAndLands) {
    Rig rig;
    rig.standing_at(900);
    rig.cmd(pet_command::Throw{0, 0});
    rig.env.script({0.9, 0.0});  // after the landing: stand
    int bounces = 0;
    for (int i = 0; i < 400 && rig.kind() != Kind::Stand; ++i) {
        rig.step(16);
        if (rig.pet.lastPose && rig.pet.lastPose->name == "bounce" && rig.kind() == Kind::Fall) {
            bounces = rig.pet.state.bounces;
        }
    }
    EXPECT_EQ(bounces, 1);
    // It fell fast enough (capped at 1500) to land dizzy.
    EXPECT_EQ(acts(rig.env), (std::vector<std::string>{"fall", "bounce", "fall", "dizzy", "stand"}));
}

// Falling, 1490 + 2200/64 = 1524.375 is cut to 1500. Rising, -3000 gains the same gravity and is
// not cut.
TEST(PetFall, FallSpeedIsCappedDownwardsOnly) {
    Rig rig;
    rig.standing_at(900);
    rig.pet.state = PetState::fall(0, false, 0);
    rig.pet.y = 300;
    rig.pet.vy = 1490;
    rig.step(kTick);
    EXPECT_EQ(rig.pet.vy, 1500);
    rig.pet.y = 600;
    rig.pet.vy = -3000;
    rig.step(kTick);
    EXPECT_EQ(rig.pet.vy, -3000 + 2200.0 / 64);
}

// Moving left at 1000 per s from x = 50, the pet is held 42 from the left side and sent back at
// half speed, times one step's drag. It is also turned to face right; the right side mirrors this
// at 1920 − 42.
TEST(PetFall, WallsSendItBackAtHalfSpeedFacingInwards) {
    Rig rig;
    rig.standing_at(900);
    rig.pet.state = PetState::fall(0, false, 0);
    rig.pet.x = 50;
    rig.pet.y = 500;
    rig.pet.vx = -1000;
    rig.step(kTick);
    EXPECT_EQ(rig.pet.x, 42);
    EXPECT_DOUBLE_EQ(rig.pet.vx, 500 * std::pow(0.985, 60.0 / 64));
    EXPECT_EQ(rig.pet.facing, 1);

    rig.pet.x = 1870;
    rig.pet.vx = 1000;
    rig.step(kTick);
    EXPECT_EQ(rig.pet.x, 1920 - 42);
    EXPECT_DOUBLE_EQ(rig.pet.vx, -500 * std::pow(0.985, 60.0 / 64));
    EXPECT_EQ(rig.pet.facing, -1);
}

// The work area starts at y = 40, and the pet is held 104 below it. The upward speed after
// gravity, 1000 − 34.375, is reversed and cut to 0.3 of itself.
TEST(PetFall, TheCeilingPushesItDownWithAThirdOfItsSpeed) {
    Rig rig;
    rig.env.monitors = {WorkArea{0, 40, 1920, 1080, 1.0}};
    rig.standing_at(900);
    rig.pet.state = PetState::fall(0, false, 0);
    rig.pet.y = 150;
    rig.pet.vy = -1000;
    rig.step(kTick);
    EXPECT_EQ(rig.pet.y, 40 + 104);
    EXPECT_DOUBLE_EQ(rig.pet.vy, (1000 - 2200.0 / 64) * 0.3);
}

// A 1000 ms step counts as only 50 ms. From rest, vy gains 2200 × 0.05 = 110 and y moves 110 ×
// 0.05 = 5.5; a walk at 40 per s moves 2 units in the same 50 ms.
TEST(PetFall, ALateWakeUpMovesAtMostFiftyMillisecondsWorth) {
    Rig rig;
    rig.standing_at(900);
    rig.pet.state = PetState::fall(0, false, 0);
    rig.pet.y = 500;
    rig.step(1000);
    EXPECT_NEAR(rig.pet.vy, 110, 1e-9);
    EXPECT_NEAR(rig.pet.y, 505.5, 1e-9);

    rig.standing_at(900);
    rig.pet.state = PetState::walk(false, 100, 40);
    rig.pet.deadline = rig.env.now() + std::chrono::seconds(15);
    rig.step(1000);
    EXPECT_NEAR(rig.pet.x, 898, 1e-9);
}

TEST(PetRelease, VelocityFromTheSamplesOfTheLast90Ms) {
    const Instant t0{std::chrono::seconds(5)};
    auto at = [&](double ms) {
        return t0 + std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(ms));
    };
    EXPECT_EQ(release_velocity({}, 1).x, 0);
    const Point one = release_velocity({Sample{t0, 10, 10}}, 1);
    EXPECT_EQ(one.x, 0);
    EXPECT_EQ(one.y, 0);
    EXPECT_EQ(release_velocity({Sample{t0, 0, 0}, Sample{at(10), 100, 0}}, 1).x, 0);  // span too short
    // The first and last samples differ by (50, −20) over 50 ms, giving 50 / 0.05 = 1000 and −20 /
    // 0.05 = −400; the middle sample does not change this.
    const Point v = release_velocity({Sample{t0, 0, 0}, Sample{at(20), 5, 0}, Sample{at(50), 50, -20}}, 1);
    EXPECT_DOUBLE_EQ(v.x, 1000);
    EXPECT_DOUBLE_EQ(v.y, -400);
    // Flung at 5000·s: leaves at 2400·s in the same direction.
    const Point fast = release_velocity({Sample{t0, 0, 0}, Sample{at(50), 300, 225}}, 1.5);
    EXPECT_DOUBLE_EQ(std::hypot(fast.x, fast.y), 3600);
    EXPECT_DOUBLE_EQ(fast.x / fast.y, 300.0 / 225);
}

// A pet being dragged (no carry, no edge) whose samples hold where it was `ms` ago.
void dragged_from(Rig& rig, Point was, double ms_ago, Point now_at) {
    rig.standing_at(900);
    rig.pet.state = PetState{.kind = Kind::Drag};
    rig.pet.x = was.x;
    rig.pet.y = was.y;
    rig.pet.samples = {Sample{rig.env.now(), was.x, was.y}};
    rig.env.clock.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(ms_ago)));
    rig.env.pointer = now_at;
    rig.env.button = false;
    // The drag holds one sample at the old place, the clock has moved on `ms_ago`, the pointer is
    // at its new place and the button is up, so this step releases the drag.
    pet_step(rig.pet, rig.env);
}

TEST(PetRelease, GentleReleasesDropAndFastOnesThrow) {
    Rig up;
    dragged_from(up, {900, 500}, 50, {905, 495});  // 100 per second upwards: upward speed dropped
    ASSERT_EQ(up.kind(), Kind::Fall);
    EXPECT_EQ(up.pet.vx, 0);
    EXPECT_EQ(up.pet.vy, 0);

    Rig down;
    dragged_from(down, {900, 500}, 50, {900, 510});  // 200 per second downwards: keeps 30 %
    EXPECT_DOUBLE_EQ(down.pet.vy, 60);
    EXPECT_EQ(down.pet.vx, 0);

    Rig fast;
    dragged_from(fast, {900, 500}, 50, {930, 460});  // 1000 per second: thrown
    ASSERT_EQ(fast.kind(), Kind::Fall);
    // (30, −40) over 50 ms is 1000 per s in all, fast enough to throw at full speed: 600 and −800.
    EXPECT_DOUBLE_EQ(fast.pet.vx, 600);
    EXPECT_DOUBLE_EQ(fast.pet.vy, -800);
    EXPECT_EQ(fast.pet.state.bounces, 0);
    EXPECT_EQ(fast.env.names(), (std::vector<std::string>{"pluvo:pose", "pluvo:edge", "pluvo:pet-carry",
                                                          "pluvo:pose"}));
    EXPECT_EQ(fast.env.take("pluvo:edge"), std::vector<std::string>{R"({"side":null,"near":0.0,"dock":false})"});

    Rig brief;
    dragged_from(brief, {900, 500}, 5, {930, 460});  // the samples span 5 ms: no speed
    EXPECT_EQ(brief.pet.vx, 0);
    EXPECT_EQ(brief.pet.vy, 0);

    // Flung at 2500 per second, then held still for 112 ms before the release: only the stillness
    // is recent, so it drops.
    Rig held;
    held.standing_at(900);
    held.pet.state = PetState{.kind = Kind::Drag};
    held.pet.x = 900;
    held.pet.y = 500;
    held.env.button = true;
    // Four steps of 40 units per 16 ms make 2500 per s. Seven still steps (112 ms) follow, so the
    // 90 ms window before the release sees only stillness.
    for (int i = 1; i <= 4; ++i) {
        held.env.pointer = {900 + 40.0 * i, 500};
        held.step(16);
    }
    for (int i = 0; i < 7; ++i) held.step(16);
    held.env.button = false;
    held.step(16);
    ASSERT_EQ(held.kind(), Kind::Fall);
    EXPECT_EQ(held.pet.vx, 0);
    EXPECT_EQ(held.pet.vy, 0);
}

// Slow releases at x = 40 and x = 1900 start a dock on that side, facing the edge. dragged_from
// puts the rig back to standing before the second release.
TEST(PetRelease, AGentleReleaseNearASideEdgeDocksFacingIt) {
    Rig rig;
    dragged_from(rig, {40, 500}, 50, {40, 500});
    ASSERT_EQ(rig.kind(), Kind::Docking);
    EXPECT_EQ(rig.pet.state.side, Side::left);
    EXPECT_EQ(rig.pet.facing, -1);
    dragged_from(rig, {1900, 500}, 50, {1900, 500});
    ASSERT_EQ(rig.kind(), Kind::Docking);
    EXPECT_EQ(rig.pet.state.side, Side::right);
    EXPECT_EQ(rig.pet.facing, 1);
}

// The pointer moves (3, 2) from the press, within 4 units, so this stays a grab. Releasing it is a
// click, and the draw 0.5 gives a stand of 4 + 0.5 × 6 = 7 s.
TEST(PetGrab, AClickLeavesItStandingFourToTenSeconds) {
    Rig rig;
    rig.standing_at(900);
    rig.env.pointer = {905, 1000};
    rig.cmd(pet_command::Grab{});
    EXPECT_EQ(rig.kind(), Kind::Grabbed);
    rig.env.button = true;
    rig.env.pointer = {908, 1002};  // within 4 units
    rig.step(16);
    EXPECT_EQ(rig.kind(), Kind::Grabbed);
    rig.env.button = false;
    rig.env.script({0.5});
    rig.step(16);
    EXPECT_EQ(rig.kind(), Kind::Stand);
    EXPECT_NEAR(rig.seconds_left(), 7, 1e-9);
}

// The card is opened first so the drag can be seen closing it. The 5-unit move is past 4, so the
// drag starts, taking input and removing the hit box.
TEST(PetGrab, MovingPastFourUnitsStartsADragInCarryMode) {
    Rig rig;
    rig.standing_at(900);
    rig.cmd(pet_command::CardOpen{true});
    rig.env.pointer = {905, 1000};
    rig.cmd(pet_command::Grab{});
    rig.env.button = true;
    rig.env.pointer = {905, 1005};
    rig.env.events.clear();
    rig.env.rects.clear();
    rig.step(16);
    ASSERT_EQ(rig.kind(), Kind::Drag);
    EXPECT_FALSE(rig.pet.cardOpen);
    EXPECT_FALSE(rig.pet.cardShown);
    EXPECT_TRUE(rig.pet.carrying);
    EXPECT_TRUE(rig.env.takesInput);
    EXPECT_FALSE(rig.env.box.present);
    // Picked up, the window keeps its place and size: nothing of it changes on the screen.
    EXPECT_TRUE(rig.env.rects.empty());
    EXPECT_EQ(rig.env.take("pluvo:pet-carry"), std::vector<std::string>{R"({"x":900.0,"y":1040.0,"near":0.0})"});

    // Following the pointer: the pet's own window goes with it, and the page hears where the pet is.
    rig.env.pointer = {705, 805};
    rig.step(16);
    EXPECT_EQ(rig.env.rects, (std::vector<std::array<int32_t, 4>>{{550, 515, 300, 330}}));
    EXPECT_EQ(rig.pet.x, 700);
    EXPECT_EQ(rig.pet.y, 845);
    EXPECT_EQ(rig.env.names(), (std::vector<std::string>{"pluvo:edge", "pluvo:pet-carry"}));
    EXPECT_EQ(rig.env.take("pluvo:pet-carry"), std::vector<std::string>{R"({"x":700.0,"y":845.0,"near":0.0})"});
}

// Where the carried pet's window is at each step: its own around the pet, keeping its size from
// the pick-up to the landing; once an edge glows, the work area until the carry ends, through the
// fall or the slide off the edge.
TEST(PetDrag, TheCarriedPetsOwnWindowGoesWithItAndCoversTheWorkAreaOnceAnEdgeGlows) {
    using Rect = std::array<int32_t, 4>;
    const Rect work{0, 0, 1920, 1040};
    const Rect own{550, 270, 300, 330};  // the feet 40 below the pointer, at (700, 600)
    struct Move {
        Point pointer;
        bool button;
        Rect rect;
    };
    struct Carry {
        const char* name;
        std::vector<Move> moves;
        Kind after;
    };
    // At x = 40 the left edge glows. From then on the window covers the work area, even back in
    // the middle, until the carry ends.
    const Carry carries[] = {
        {"middle", {{{700, 560}, true, own}, {{700, 560}, false, own}}, Kind::Fall},
        {"edge and back",
         {{{700, 560}, true, own}, {{40, 560}, true, work}, {{700, 560}, true, work}, {{700, 560}, false, work}},
         Kind::Fall},
        {"edge", {{{40, 560}, true, work}, {{40, 560}, false, work}}, Kind::Docking},
    };
    for (const Carry& c : carries) {
        Rig rig;
        rig.standing_at(900);
        rig.env.pointer = {900, 1000};
        rig.cmd(pet_command::Grab{});
        rig.env.button = true;
        // The pointer has moved 10 units from the press at y = 1000, past 4, so the drag starts.
        rig.env.pointer = {900, 990};
        rig.step(16);
        ASSERT_EQ(rig.kind(), Kind::Drag) << c.name;
        for (const Move& m : c.moves) {
            rig.env.pointer = m.pointer;
            rig.env.button = m.button;
            rig.step(16);
            ASSERT_TRUE(rig.pet.carrying) << c.name;
            ASSERT_FALSE(rig.env.rects.empty()) << c.name;
            EXPECT_EQ(rig.env.rects.back(), m.rect) << c.name << " at " << m.pointer.x;
        }
        ASSERT_EQ(rig.kind(), c.after) << c.name;
        const Rect last = rig.env.rects.back();
        rig.env.rects.clear();
        while (rig.kind() == c.after) rig.step(kTick);
        EXPECT_FALSE(rig.pet.carrying) << c.name;
        // Every window on the way down or off the edge, but the one it lands in.
        std::vector<Rect> rects{last};
        rects.insert(rects.end(), rig.env.rects.begin(), rig.env.rects.end());
        if (c.after == Kind::Fall) {
            EXPECT_EQ(rects.back(), (Rect{550, 710, 300, 330})) << c.name;
            rects.pop_back();
        }
        // The check on each window before the landing: its width is the pet's own 300 exactly when
        // the carry never made an edge glow.
        for (const Rect& r : rects) EXPECT_EQ(r[2] == 300, last == own) << c.name;
    }
}

// Facing starts at -1. A 2-pixel move leaves it as it is; the next move of 3 turns it, and only
// that turn sends a pose.
TEST(PetDrag, TurnsRoundOnlyForMovesOverTwoPixels) {
    Rig rig;
    rig.standing_at(900);
    rig.pet.state = PetState{.kind = Kind::Drag};
    rig.env.button = true;
    rig.env.pointer = {902, 1040};  // two pixels right: no turn
    rig.step(16);
    EXPECT_EQ(rig.pet.facing, -1);
    rig.env.pointer = {905, 1040};
    rig.step(16);
    EXPECT_EQ(rig.pet.facing, 1);
    EXPECT_EQ(rig.env.take("pluvo:pose"), std::vector<std::string>{R"({"act":"drag","dir":1,"px":0.0})"});
}

// Over the second monitor, right of the primary, the carry ends and input is given up. The window
// shrinks to the pet's own around feet at the pointer (2500 − 150, 700 − 330), and the page hears
// null. Back at x = 1500 the carry resumes.
TEST(PetDrag, LeavingThePrimaryWorkAreaLeavesCarryMode) {
    Rig rig;
    rig.env.monitors.push_back(WorkArea{1920, 0, 3840, 1080, 1.0});
    rig.standing_at(900);
    rig.pet.state = PetState{.kind = Kind::Drag};
    rig.env.button = true;
    rig.env.pointer = {1000, 700};
    rig.step(16);
    ASSERT_TRUE(rig.pet.carrying);
    rig.env.events.clear();
    rig.env.pointer = {2500, 700};
    rig.step(16);
    EXPECT_FALSE(rig.pet.carrying);
    EXPECT_FALSE(rig.env.takesInput);
    EXPECT_EQ(rig.env.rects.back(), (std::array<int32_t, 4>{2350, 370, 300, 330}));
    EXPECT_EQ(rig.env.take("pluvo:pet-carry"), std::vector<std::string>{"null"});
    rig.env.pointer = {1500, 700};
    rig.step(16);
    EXPECT_TRUE(rig.pet.carrying);
}

// The floor rises from 1040 to 1000 and the resting pet rises with it; x = 1900 is drawn in to
// 1878, 42 from the right side. With the card shown, the floor going back down leaves y at 1000.
TEST(PetRest, ARestingPetFollowsAMovedFloorUnlessItsCardIsShown) {
    Rig rig;
    rig.standing_at(1900);
    rig.env.monitors = {WorkArea{0, 0, 1920, 1000, 1.0}};
    rig.step(20);
    EXPECT_EQ(rig.pet.y, 1000);
    EXPECT_EQ(rig.pet.x, 1878);
    EXPECT_EQ(rig.env.rects.back(), (std::array<int32_t, 4>{1728, 670, 300, 330}));

    rig.pet.cardShown = true;
    rig.env.monitors = {WorkArea{0, 0, 1920, 1040, 1.0}};
    rig.step(20);
    EXPECT_EQ(rig.pet.y, 1000);
}

// The mended fault: a grab during a fall or a dock slide that ends without a move must not
// leave the window spread over the work area under a standing pet.
TEST(PetGrab, ReleasingAGrabDuringAFallLeavesCarryMode) {
    // For both a fall and a dock slide started while carrying, a grab released without moving must
    // end the carry. Input is given up, the window returns to 300 × 330 and the page hears a null
    // carry event.
    for (const Kind during : {Kind::Fall, Kind::Docking}) {
        Rig rig;
        rig.standing_at(900);
        rig.pet.state = PetState{.kind = Kind::Drag};
        rig.env.button = true;
        rig.env.pointer = {800, 600};
        rig.step(16);
        ASSERT_TRUE(rig.pet.carrying);
        if (during == Kind::Fall) {
            rig.pet.state = PetState::fall(0, false, 0);
            rig.pet.vy = 100;
        } else {
            start_dock(rig.pet, rig.env);
            rig.pet.state.side = Side::left;
        }
        rig.step(16);
        ASSERT_EQ(rig.kind(), during);
        ASSERT_TRUE(rig.pet.carrying);

        rig.env.pointer = {rig.pet.x, rig.pet.y - 50};
        rig.cmd(pet_command::Grab{});
        rig.env.events.clear();
        rig.env.button = false;
        // The one draw, 0.5, is for the stand that follows the click.
        rig.env.script({0.5});
        rig.step(16);
        EXPECT_EQ(rig.kind(), Kind::Stand);
        EXPECT_FALSE(rig.pet.carrying);
        EXPECT_FALSE(rig.env.takesInput);
        EXPECT_EQ(rig.env.rects.back()[2], 300);
        EXPECT_EQ(rig.env.rects.back()[3], 330);
        EXPECT_EQ(rig.env.take("pluvo:pet-carry"), std::vector<std::string>{"null"});

        rig.step(16);  // and it goes back to the floor
        EXPECT_EQ(rig.pet.y, kFloor);
    }
}

}  // namespace
}  // namespace pluvo::pet::testing

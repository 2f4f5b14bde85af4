// Which commands act in which states, and the commands' own rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pet/pet.h"
#include "sim_pet_env.h"

namespace pluvo::pet::testing {
namespace {

// One letter per state: H Hidden, S Stand, i Sit, z Sleep, W Walk, G Grabbed, D Drag,
// F Fall, L Land, T Tucked, P Peeking, R Retreating, g TuckedGrab, h Handle, K Docking;
// '.' keeps the state it was in.
Kind kind_of(char c) {
    // Any letter not listed, `K` included, gives `Docking`, so a stray letter in a row would
    // silently mean Docking.
    switch (c) {
        case 'H': return Kind::Hidden;
        case 'S': return Kind::Stand;
        case 'i': return Kind::Sit;
        case 'z': return Kind::Sleep;
        case 'W': return Kind::Walk;
        case 'G': return Kind::Grabbed;
        case 'D': return Kind::Drag;
        case 'F': return Kind::Fall;
        case 'L': return Kind::Land;
        case 'T': return Kind::Tucked;
        case 'P': return Kind::Peeking;
        case 'R': return Kind::Retreating;
        case 'g': return Kind::TuckedGrab;
        case 'h': return Kind::Handle;
        default: return Kind::Docking;
    }
}

// A shown, placed pet on the floor in state `k`, its data as that state would have it.
void arrange(Rig& rig, Kind k) {
    // Every state starts from a placed pet standing at x 900 with the pointer far away at (200,
    // 500). Only the states whose data matters get more than `PetState::of`.
    rig.standing_at(900);
    rig.env.pointer = Point{200, 500};
    switch (k) {
        // An idle walk, not one toward the pointer, heading to x 600 at 40 per second. Commands
        // such as hush may stop this kind of walk.
        case Kind::Walk: rig.pet.state = PetState::walk(false, 600, 40); break;
        case Kind::Fall: rig.pet.state = PetState::fall(0, false, 0); break;
        case Kind::Retreating:
            // The retreat gets a 340 ms deadline from the rig's current time, so it is still
            // running when the command arrives.
            rig.pet.state = PetState{.kind = k, .until = rig.env.now() + std::chrono::milliseconds(340)};
            break;
        case Kind::Docking:
            // Docking from the left side is given its start position of 900 and a start time of
            // now.
            rig.pet.state = PetState{.kind = k, .side = Side::left, .from = 900, .started = rig.env.now()};
            break;
        default: rig.pet.state = PetState::of(k); break;
    }
}

// One command and what it does in each of the 15 states.
struct CommandRow {
    const char* name;
    PetCommand command;
    // The character at index n is the state after the command when the pet started in
    // `static_cast<Kind>(n)`. A `.` means the command left the state unchanged.
    const char* after;  // the state after the command, for states 0 to 14
};

class CommandByState : public ::testing::TestWithParam<CommandRow> {};

// Each state gets a fresh rig, so no command sees a previous case's leftovers. For example, the
// `show` row `S........SSSSS.` turns Hidden and states 9 to 13 into Stand and leaves the rest
// alone.
TEST_P(CommandByState, ActsOnlyInItsStates) {
    const CommandRow& row = GetParam();
    for (int n = 0; n <= 14; ++n) {
        const Kind k = static_cast<Kind>(n);
        Rig rig;
        arrange(rig, k);
        rig.pet.handleWanted = true;  // so a tuck or a retreat ends at the handle
        // Only the `awake` row marks the pet sleepy first, so that command meets a pet already
        // flagged sleepy.
        if (row.command == PetCommand{pet_command::Sleepy{false}}) rig.pet.sleepy = true;
        rig.env.script({0.9, 0.0});  // a new idle choice stands
        handle_pet_command(rig.pet, rig.env, row.command);
        const char c = row.after[n];
        // The expected kind is decoded from the row's letter, with `.` standing for the starting
        // kind `k`.
        EXPECT_EQ(rig.kind(), c == '.' ? k : kind_of(c)) << row.name << " in state " << n;
    }
}

// States:                                       0123456789ABCDE (A = 10 ... E = 14)
INSTANTIATE_TEST_SUITE_P(
    Table, CommandByState,
    ::testing::Values(CommandRow{"show", pet_command::Show{true}, "S........SSSSS."},
                      CommandRow{"hide", pet_command::Show{false}, "HHHHHHHHHHHHHHH"},
                      CommandRow{"grab", pet_command::Grab{}, ".GGGGGGGGg....G"},
                      CommandRow{"card_open", pet_command::CardOpen{true}, "....S.........."},
                      CommandRow{"card_close", pet_command::CardOpen{false}, "..............."},
                      CommandRow{"drank", pet_command::Drank{}, ".FFFF...F......"},
                      CommandRow{"sleepy", pet_command::Sleepy{true}, ".zz.z.........."},
                      CommandRow{"awake", pet_command::Sleepy{false}, "...S..........."},
                      CommandRow{"hush", pet_command::Hush{true}, "....S.........."},
                      CommandRow{"thirsty", pet_command::Thirsty{true}, "..............."},
                      CommandRow{"still", pet_command::Energy{PetEnergy::still}, "....S.........."},
                      CommandRow{"playful", pet_command::Energy{PetEnergy::playful}, "..............."},
                      CommandRow{"call", pet_command::Call{}, ".WWWW.........."},
                      CommandRow{"throw", pet_command::Throw{100, -200}, ".FFFFFFFF.....F"},
                      CommandRow{"side_peek", pet_command::SidePeek{}, "P........P.PP.."},
                      CommandRow{"retreat", pet_command::Retreat{}, "..........R...."},
                      CommandRow{"spot", pet_command::Spot{Side::top, 0.3}, "..............."},
                      CommandRow{"tuck", pet_command::Tuck{true}, "T.............."},
                      CommandRow{"untuck", pet_command::Tuck{false}, ".........H..H.."},
                      CommandRow{"sync", pet_command::Sync{}, "..............."}),
    [](const ::testing::TestParamInfo<CommandRow>& p) { return std::string(p.param.name); });

// On two monitors the pet is placed on the first, at scale 1.5. It stands at x = 2880 − 78 × 1.5 =
// 2763 on the floor at y 1620, and its 450×495 window is centred on that x: 2763 − 225 = 2538 and
// 1620 − 495 = 1125.
TEST(PetCommands, FirstShowPlacesTheWalkingPetAtTheRightEndOfThePrimaryFloor) {
    Rig rig;
    rig.env.monitors = {WorkArea{0, 0, 2880, 1620, 1.5}, WorkArea{-1920, 0, 0, 1040, 1.0}};
    rig.env.script({0.9, 0.0});
    rig.cmd(pet_command::Show{true});
    EXPECT_DOUBLE_EQ(rig.pet.x, 2880 - 78 * 1.5);
    EXPECT_DOUBLE_EQ(rig.pet.y, 1620);
    ASSERT_FALSE(rig.env.rects.empty());
    EXPECT_EQ(rig.env.rects.front(), (std::array<int32_t, 4>{2538, 1125, 450, 495}));
    EXPECT_EQ(rig.kind(), Kind::Stand);

    // Once the pet is placed, a later show keeps its current x instead of placing it again.
    rig.pet.x = 1000;  // it walked
    rig.cmd(pet_command::Show{true});
    EXPECT_DOUBLE_EQ(rig.pet.x, 1000);
    EXPECT_EQ(rig.kind(), Kind::Stand);
}

// Without a window, show changes nothing: the pet is not placed, and no rect and no event are
// sent.
TEST(PetCommands, ShowWithoutAWindowDoesNothing) {
    Rig rig;
    rig.env.windowExists = false;
    rig.cmd(pet_command::Show{true});
    EXPECT_EQ(rig.kind(), Kind::Hidden);
    EXPECT_FALSE(rig.pet.placed);
    EXPECT_TRUE(rig.env.rects.empty());
    EXPECT_TRUE(rig.env.events.empty());
}

// With the pet at 900 and the pointer at 400, the goal is 400 + 70 = 470, on the pet's own side.
// The walk runs at 120 per second, faces left (−1), and has 8 seconds on its timer.
TEST(PetCommands, CallWalksToItsOwnSideOfThePointerOrOffersWhenClose) {
    Rig rig;
    rig.standing_at(900);
    rig.env.pointer = Point{400, 700};
    rig.cmd(pet_command::Call{});
    ASSERT_EQ(rig.kind(), Kind::Walk);
    EXPECT_TRUE(rig.pet.state.towardCursor);
    EXPECT_DOUBLE_EQ(rig.pet.state.target, 470);
    EXPECT_DOUBLE_EQ(rig.pet.state.speed, 120);
    EXPECT_EQ(rig.pet.facing, -1);
    EXPECT_NEAR(rig.seconds_left(), 8, 1e-9);

    rig.standing_at(900);
    // With the pointer at 10, the goal becomes 80.
    rig.env.pointer = Point{10, 700};  // the goal is held inside the margin
    rig.cmd(pet_command::Call{});
    EXPECT_DOUBLE_EQ(rig.pet.state.target, 80);

    rig.standing_at(900);
    // When the goal is within 20 of the pet, there is no walk. The pet stands offering for 20
    // seconds and sends an `offer` pose.
    rig.env.pointer = Point{960, 700};  // goal 890: within 20 of the pet
    rig.cmd(pet_command::Call{});
    EXPECT_EQ(rig.kind(), Kind::Stand);
    EXPECT_NEAR(rig.seconds_left(), 20, 1e-9);
    const auto poses = rig.env.take("pluvo:pose");
    ASSERT_FALSE(poses.empty());
    EXPECT_EQ(poses.back(), R"({"act":"offer","dir":-1,"px":0.0})");
}

// The walk from 900 to 770 covers 130 at 120 per second, about 1.1 s, well inside 30 steps of 66
// ms. The pet must stop exactly at 770, then stand 7 s, sending `stand` and then `offer`.
TEST(PetCommands, ACallWalkArrivesAndOffers) {
    Rig rig;
    rig.standing_at(900);
    rig.env.pointer = Point{700, 700};
    rig.cmd(pet_command::Call{});  // to 770 at 120 per second
    rig.env.script({0.5});
    for (int i = 0; i < 30 && rig.kind() == Kind::Walk; ++i) rig.step(66);
    EXPECT_EQ(rig.kind(), Kind::Stand);
    EXPECT_DOUBLE_EQ(rig.pet.x, 770);
    EXPECT_NEAR(rig.seconds_left(), 7, 1e-9);
    const auto poses = rig.env.take("pluvo:pose");
    ASSERT_GE(poses.size(), 2u);
    EXPECT_EQ(poses[poses.size() - 2], R"({"act":"stand","dir":-1,"px":0.0})");
    EXPECT_EQ(poses.back(), R"({"act":"offer","dir":-1,"px":0.0})");
}

// A walk toward the pointer ignores both hush and the energy change. An idle walk stops on hush,
// and the pet stands for 20 seconds.
TEST(PetCommands, HushAndStillStopAnIdleWalkButNotAWalkToThePointer) {
    Rig rig;
    rig.standing_at(900);
    rig.pet.state = PetState::walk(true, 500, 120);
    rig.cmd(pet_command::Hush{true});
    rig.cmd(pet_command::Energy{static_cast<PetEnergy>(0)});
    EXPECT_EQ(rig.kind(), Kind::Walk);
    rig.pet.state = PetState::walk(false, 500, 40);
    rig.cmd(pet_command::Hush{true});
    EXPECT_EQ(rig.kind(), Kind::Stand);
    EXPECT_NEAR(rig.seconds_left(), 20, 1e-9);
}

// Sleep lasts 30 seconds. Waking turns it into a 3-second stand, not the stand length that follows
// other commands.
TEST(PetCommands, AwakeningStandsThreeSeconds) {
    Rig rig;
    rig.standing_at(900);
    rig.cmd(pet_command::Sleepy{true});
    EXPECT_EQ(rig.kind(), Kind::Sleep);
    EXPECT_NEAR(rig.seconds_left(), 30, 1e-9);
    rig.cmd(pet_command::Sleepy{false});
    EXPECT_EQ(rig.kind(), Kind::Stand);
    EXPECT_NEAR(rig.seconds_left(), 3, 1e-9);
}

// The throw closes the open card and stops the window taking input. The pet restarts at the work
// area's centre x, 1440, and at 45% of its height below the top, 40 + 0.45 × 1580 = 751. Both
// throw speeds are multiplied by the scale of 1.5.
TEST(PetCommands, ThrowClosesTheCardAndStartsMidAir) {
    Rig rig;
    rig.env.monitors = {WorkArea{0, 40, 2880, 1620, 1.5}};
    rig.standing_at(2800);
    rig.cmd(pet_command::CardOpen{true});
    EXPECT_TRUE(rig.pet.cardShown);
    EXPECT_TRUE(rig.env.takesInput);
    rig.cmd(pet_command::Throw{200, -100});
    EXPECT_FALSE(rig.pet.cardShown);
    EXPECT_FALSE(rig.env.takesInput);
    EXPECT_EQ(rig.kind(), Kind::Fall);
    EXPECT_DOUBLE_EQ(rig.pet.x, 1440);
    EXPECT_DOUBLE_EQ(rig.pet.y, 40 + 0.45 * 1580);
    EXPECT_DOUBLE_EQ(rig.pet.vx, 300);
    EXPECT_DOUBLE_EQ(rig.pet.vy, -150);
    // The window is centred on x and sits on y: 1440 − 225 = 1215 and 751 − 495 = 256.
    EXPECT_EQ(rig.env.rects.back(), (std::array<int32_t, 4>{1215, 256, 450, 495}));
}

// The hop is in design units: a monitor at a larger scale sees the same hop, larger.
TEST(PetCommands, DrinkHopsWithoutBouncingUntilItLands) {
    double height_at_1 = 0;
    for (const double scale : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Rig rig;
        rig.env.monitors = {WorkArea{0, 0, 1920 * scale, 1040 * scale, scale}};
        rig.standing_at(900 * scale);
        rig.cmd(pet_command::Drank{});
        EXPECT_EQ(rig.kind(), Kind::Fall);
        // The hop's upward speed is 470 design units per second, multiplied by the monitor scale.
        EXPECT_DOUBLE_EQ(rig.pet.vy, -470 * scale);
        rig.env.script({0.5});
        double top = rig.pet.y;
        for (int i = 0; i < 100 && rig.kind() == Kind::Fall; ++i) {
            rig.step(16);
            top = std::min(top, rig.pet.y);
        }
        EXPECT_EQ(rig.kind(), Kind::Land);
        // The peak is divided by the scale to give a height in design units, which must match the
        // height at scale 1.0.
        const double height = (1040 * scale - top) / scale;
        if (scale == 1.0) height_at_1 = height;
        EXPECT_GT(height, 40);
        EXPECT_NEAR(height, height_at_1, 1e-9);
        std::vector<std::string> acts;
        // Skips the 8 characters of `{"act":"` and keeps the text up to the next quote, so only
        // `hop` and then `land` may appear, with no bounce pose.
        for (const auto& p : rig.env.take("pluvo:pose")) acts.push_back(p.substr(8, p.find('"', 8) - 8));
        EXPECT_EQ(acts, (std::vector<std::string>{"hop", "land"}));
    }
}

// Starts tucked at spot 0.4 on the left with no rects or events pending. A move of 5e-7 is below a
// millionth, so nothing is sent and the spot is unchanged. A real move to 0.05 sends one rect and
// one dock event.
TEST(PetCommands, SpotWithinAMillionthOfTheSameSpotIsIgnored) {
    Rig rig(PetStart{.spot = 0.4, .side = Side::left});
    rig.pet.window = true;
    rig.pet.handleWanted = true;
    tuck_or_hide(rig.pet, rig.env);
    ASSERT_EQ(rig.kind(), Kind::Tucked);
    rig.env.rects.clear();
    rig.env.events.clear();
    rig.cmd(pet_command::Spot{Side::left, 0.4 + 5e-7});
    EXPECT_TRUE(rig.env.rects.empty());
    EXPECT_TRUE(rig.env.events.empty());
    EXPECT_DOUBLE_EQ(rig.pet.spot, 0.4);
    rig.cmd(pet_command::Spot{Side::left, 0.05});  // the window stops at the top: the handle moves in it
    EXPECT_EQ(rig.env.rects.size(), 1u);
    EXPECT_EQ(rig.env.take("pluvo:dock").size(), 1u);
}

// Tucking while walking only records `handleWanted` and does not interrupt the walk. After hide,
// side peek and a 340 ms retreat, the pet ends tucked because the wish was kept.
TEST(PetCommands, TuckWhileWalkingOnlyStoresTheWish) {
    Rig rig(PetStart{.side = Side::right});
    rig.standing_at(900);
    rig.pet.state = PetState::walk(false, 500, 40);
    rig.cmd(pet_command::Tuck{true});
    EXPECT_EQ(rig.kind(), Kind::Walk);
    EXPECT_TRUE(rig.pet.handleWanted);
    rig.cmd(pet_command::Show{false});
    rig.cmd(pet_command::SidePeek{});
    rig.cmd(pet_command::Retreat{});
    rig.step(340);
    EXPECT_EQ(rig.kind(), Kind::Tucked);
}

}  // namespace
}  // namespace pluvo::pet::testing

namespace pluvo::pet::testing {
namespace {

// A failed monitor query gives a zero work area; margins then cross and spots divide by
// zero. Every command in every state, then a few steps, must still leave a usable pet.
TEST(PetCommands, AZeroWorkAreaNeverBreaksThePet) {
    // Each of the 15 states meets each of the 16 commands on a zero work area. The pointer is
    // off-screen at (3, −7) and random choices get 64 fixed draws of 0.3. Eight 40 ms steps run
    // with the button as set, then eight 400 ms steps with it released.
    for (int n = 0; n <= 14; ++n) {
        // Every kind of command, each with the button held every other time.
        const PetCommand commands[] = {
            pet_command::Show{false},        pet_command::Grab{},
            pet_command::CardOpen{true},     pet_command::Drank{},
            pet_command::Sleepy{true},       pet_command::Hush{true},
            pet_command::Thirsty{false},     pet_command::Energy{PetEnergy::calm},
            pet_command::Call{},             pet_command::Throw{0.25, -80},
            pet_command::SidePeek{},         pet_command::Retreat{},
            pet_command::Spot{Side::left, 0.25}, pet_command::Tuck{true},
            pet_command::Sync{},             pet_command::Show{true},
        };
        // Commands with an even index run with the button held and odd ones without, so both drag
        // paths are exercised.
        for (uint8_t code = 0; code < std::size(commands); ++code) {
            Rig rig;
            arrange(rig, static_cast<Kind>(n));
            rig.env.monitors = {WorkArea{}};
            for (int i = 0; i < 64; ++i) rig.env.draws.push_back(0.3);
            rig.env.button = (code % 2) == 0;
            rig.env.pointer = {3, -7};
            handle_pet_command(rig.pet, rig.env, commands[code]);
            for (int i = 0; i < 8; ++i) rig.step(40);
            rig.env.button = false;
            for (int i = 0; i < 8; ++i) rig.step(400);
            // The kind must still be one of the 15 known states, and x must not have become NaN
            // from a division by the zero size.
            EXPECT_LE(static_cast<int>(rig.kind()), 14);
            EXPECT_FALSE(std::isnan(rig.pet.x)) << n << " " << int(code);
        }
    }
}

}  // namespace
}  // namespace pluvo::pet::testing

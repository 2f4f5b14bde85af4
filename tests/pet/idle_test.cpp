// The random source and the idle chooser, with scripted draws.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pet/pet.h"
#include "pet/pet_random.h"
#include "sim_pet_env.h"

namespace pluvo::pet::testing {
namespace {

// Pins the exact first outputs for seeds 1 and 7, as raw words and through next_unit, so any
// change to how the generator steps or turns a word into a double fails here.
TEST(PetRandom, FirstValuesForSeedsOneAndSeven) {
    Xorshift64Star one(1);
    EXPECT_EQ(one.next(), 0x47e4ce4b896cdd1dULL);
    EXPECT_EQ(one.next(), 0xabcfa6a8e079651dULL);
    Xorshift64Star seven(7);
    EXPECT_DOUBLE_EQ(seven.next_unit(), 0.8202466665411988);
    EXPECT_DOUBLE_EQ(seven.next_unit(), 0.9282901565044228);
    EXPECT_DOUBLE_EQ(seven.next_unit(), 0.08934959275158794);
}

// The seed is the nanoseconds since 1970 plus one: (0, 0) gives 0 + 1 = 1, and (1 750 000 000 s, 5
// ns) gives 1.75e18 + 5 + 1. A time before 1970 gives 7 instead; here (-1 s, 999 999 999 ns) is
// one nanosecond before it.
TEST(PetRandom, SeedIsNanosecondsSince1970PlusOneOrSevenBefore) {
    EXPECT_EQ(pet_seed(0, 0), 1u);
    EXPECT_EQ(pet_seed(1'750'000'000, 5), 1'750'000'000'000'000'006ULL);
    EXPECT_EQ(pet_seed(-1, 999'999'999), 7u);
}

// One row of the weight table: the mood set on the pet, the draws fed to choose_idle in order, and
// the pose and seconds left it must end with.
struct IdleCase {
    const char* name;
    PetEnergy energy;
    bool thirsty;
    bool hush;
    std::vector<double> draws;  // u1, then u for the length (no walk in these rows)
    Kind expected;
    double seconds;
};

// The chances of each mood at their boundaries: calm walk < 1/6 <= sit < 7/12 <= stand;
// playful walk < 23/48 <= sit < 33/48 <= stand; thirsty walk < 2/17 <= sit < 12/17 <= stand;
// hushed (no walk) sit < 1/2 (calm) or 2/3 (thirsty) <= stand.
class IdleChances : public ::testing::TestWithParam<IdleCase> {};

// Each row starts standing at x = 900 with 100 s left, so only the scripted draws decide. The sim
// environment reports a draw beyond the script as a failure, and the last check catches a draw the
// chooser skipped.
TEST_P(IdleChances, PicksByTheWeights) {
    const IdleCase& c = GetParam();
    Rig rig(PetStart{.energy = c.energy});
    rig.standing_at(900);
    rig.pet.thirsty = c.thirsty;
    rig.pet.hush = c.hush;
    for (double u : c.draws) rig.env.draws.push_back(u);
    choose_idle(rig.pet, rig.env);
    EXPECT_EQ(rig.kind(), c.expected);
    EXPECT_NEAR(rig.seconds_left(), c.seconds, 1e-6);
    EXPECT_TRUE(rig.env.draws.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdleChances,
    ::testing::Values(
        IdleCase{"calm_sit_just_above_walk", PetEnergy::calm, false, false, {0.17, 0.5}, Kind::Sit, 24 + 0.5 * 36},
        IdleCase{"calm_sit_top", PetEnergy::calm, false, false, {0.58, 0.0}, Kind::Sit, 24},
        IdleCase{"calm_stand", PetEnergy::calm, false, false, {0.59, 1.0 - 1e-9}, Kind::Stand, 12 + 18 * (1 - 1e-9)},
        IdleCase{"playful_sit", PetEnergy::playful, false, false, {0.48, 0.5}, Kind::Sit, 10 + 0.5 * 18},
        IdleCase{"playful_sit_top", PetEnergy::playful, false, false, {0.68, 0.0}, Kind::Sit, 10},
        IdleCase{"playful_stand", PetEnergy::playful, false, false, {0.69, 0.5}, Kind::Stand, 5 + 4.5},
        IdleCase{"thirsty_sit", PetEnergy::playful, true, false, {0.12, 0.0}, Kind::Sit, 10},
        IdleCase{"thirsty_sit_top", PetEnergy::calm, true, false, {0.70, 0.0}, Kind::Sit, 24},
        IdleCase{"thirsty_stand", PetEnergy::calm, true, false, {0.71, 0.0}, Kind::Stand, 12},
        IdleCase{"hushed_calm_sit", PetEnergy::calm, false, true, {0.49, 0.0}, Kind::Sit, 24},
        IdleCase{"hushed_calm_stand", PetEnergy::calm, false, true, {0.5, 0.0}, Kind::Stand, 12},
        IdleCase{"hushed_thirsty_sit", PetEnergy::calm, true, true, {0.66, 0.0}, Kind::Sit, 24},
        IdleCase{"hushed_thirsty_stand", PetEnergy::calm, true, true, {0.67, 0.0}, Kind::Stand, 12},
        IdleCase{"still_never_walks", PetEnergy::still, false, false, {0.0, 0.0}, Kind::Sit, 24}),
    [](const ::testing::TestParamInfo<IdleCase>& p) { return std::string(p.param.name); });

struct WalkCase {
    const char* name;
    PetEnergy energy;
    bool thirsty;
    double u1;
    double speed;
};

class IdleWalks : public ::testing::TestWithParam<WalkCase> {};

TEST_P(IdleWalks, WalkBelowTheWalkWeightAtTheMoodsSpeed) {
    const WalkCase& c = GetParam();
    Rig rig(PetStart{.energy = c.energy});
    rig.standing_at(900);
    rig.pet.thirsty = c.thirsty;
    rig.pet.facing = -1;
    rig.env.script({c.u1, 0.5, 0.3});  // 5.5 s worth of walking, keeping its direction
    choose_idle(rig.pet, rig.env);
    ASSERT_EQ(rig.kind(), Kind::Walk);
    EXPECT_FALSE(rig.pet.state.towardCursor);
    EXPECT_DOUBLE_EQ(rig.pet.state.speed, c.speed);
    // The second draw, 0.5, makes a 5.5 s walk, so the target lies 5.5 × speed to the left: 680
    // for calm, 597.5 for playful and 746 for thirsty.
    EXPECT_DOUBLE_EQ(rig.pet.state.target, 900 - 5.5 * c.speed);
    EXPECT_EQ(rig.pet.facing, -1);
    // The deadline is 15 s in every row, whatever the speed or the walk's length.
    EXPECT_NEAR(rig.seconds_left(), 15, 1e-9);
    EXPECT_EQ(rig.env.take("pluvo:pose"), std::vector<std::string>{R"({"act":"walk","dir":-1,"px":0.0})"});
}

// Here 0.16 < 1/6, 0.47 < 23/48 and 0.11 < 2/17. The thirsty row is playful yet walks at 28, not
// 55.
INSTANTIATE_TEST_SUITE_P(Table, IdleWalks,
                         ::testing::Values(WalkCase{"calm", PetEnergy::calm, false, 0.16, 40},
                                           WalkCase{"playful", PetEnergy::playful, false, 0.47, 55},
                                           WalkCase{"thirsty", PetEnergy::playful, true, 0.11, 28}),
                         [](const ::testing::TestParamInfo<WalkCase>& p) { return std::string(p.param.name); });

// Each pass sets one blocker: still energy, hush, an open card or a shown card. For a playful pet
// with none of them, the first draw 0.0 would be a walk, which would also need a third draw that
// is not scripted.
TEST(PetIdle, NoWalkWhileStillHushedOrTheCardIsOpenOrShown) {
    for (int which = 0; which < 4; ++which) {
        Rig rig(PetStart{.energy = which == 0 ? PetEnergy::still : PetEnergy::playful});
        rig.standing_at(900);
        rig.pet.hush = which == 1;
        rig.pet.cardOpen = which == 2;
        rig.pet.cardShown = which == 3;
        rig.env.script({0.0, 0.0});
        choose_idle(rig.pet, rig.env);
        EXPECT_EQ(rig.kind(), Kind::Sit) << which;
    }
}

// Walking left for 3 s at 40 (120 units) from x = 80 would cross the margin at 50. The chooser
// turns the pet right instead, so the target becomes 80 + 120 = 200.
TEST(PetIdle, TurnsAwayFromTheMarginItWouldPass) {
    Rig rig;
    rig.standing_at(80);  // 30 inside the 50-unit walk margin
    rig.pet.facing = -1;
    rig.env.script({0.0, 0.0, 0.0});  // a walk of 3 s, keeping its direction (to the left)
    choose_idle(rig.pet, rig.env);
    ASSERT_EQ(rig.kind(), Kind::Walk);
    EXPECT_EQ(rig.pet.facing, 1);
    EXPECT_DOUBLE_EQ(rig.pet.state.target, 80 + 120);
}

// The margins at 50 and 70 leave 20 units, too few for the 120-unit walk either way. The pet sits
// where it is, and a fourth draw sets the sit's length: 24 + 0.25 × 36 = 33 s.
TEST(PetIdle, AWalkWithNoRoomBecomesASit) {
    Rig rig;
    rig.env.monitors = {WorkArea{0, 0, 120, 1040, 1.0}};  // 20 units between the walk margins
    rig.standing_at(60);
    rig.env.script({0.0, 0.0, 0.0, 0.25});
    choose_idle(rig.pet, rig.env);
    EXPECT_EQ(rig.kind(), Kind::Sit);
    EXPECT_NEAR(rig.seconds_left(), 24 + 0.25 * 36, 1e-9);
    EXPECT_EQ(rig.pet.x, 60);
}

// With scale 1.5 the walk speed is 40 × 1.5 = 60. The second draw, the largest double below 1,
// makes a walk just short of 8 s, hence the tolerance. The third draw, 0.9, turns the pet from
// right to left, so the target is 1500 − 480 = 1020.
TEST(PetIdle, ScaledWalkLengths) {
    Rig rig;
    rig.env.monitors = {WorkArea{0, 0, 2880, 1560, 1.5}};
    rig.standing_at(1500);
    rig.pet.facing = 1;
    rig.env.script({0.0, 1.0 - 0x1p-53, 0.9});  // 8 s of walking, turning round
    choose_idle(rig.pet, rig.env);
    ASSERT_EQ(rig.kind(), Kind::Walk);
    EXPECT_EQ(rig.pet.facing, -1);
    EXPECT_NEAR(rig.pet.state.target, 1500 - 8 * 40 * 1.5, 1e-6);
}

// Sleep takes no draw at all, and playful energy leaves its 30 s unchanged.
TEST(PetIdle, SleepyAlwaysSleepsThirtySeconds) {
    Rig rig(PetStart{.energy = PetEnergy::playful});
    rig.standing_at(900);
    rig.pet.sleepy = true;
    choose_idle(rig.pet, rig.env);
    EXPECT_EQ(rig.kind(), Kind::Sleep);
    EXPECT_NEAR(rig.seconds_left(), 30, 1e-9);
    EXPECT_EQ(rig.env.drawsTaken, 0);
}

TEST(PetIdle, WalkForeverPacesToTheMiddleWithoutDrawing) {
    // Still, hushed, thirsty and told to sleep: it walks all the same.
    Rig rig(PetStart{.energy = PetEnergy::still, .walkForever = true});
    rig.standing_at(1842);
    rig.pet.hush = true;
    rig.pet.thirsty = true;
    // A Sleepy command is refused while walking forever: sleepy stays false and the pose stays
    // Stand.
    rig.cmd(pet_command::Sleepy{true});
    EXPECT_FALSE(rig.pet.sleepy);
    EXPECT_EQ(rig.kind(), Kind::Stand);
    choose_idle(rig.pet, rig.env);
    ASSERT_EQ(rig.kind(), Kind::Walk);
    // From x = 1842 the pet paces 300 toward the middle of the 1920-wide area, so to 1542. It
    // walks at the calm 40 even though it is still and thirsty.
    EXPECT_DOUBLE_EQ(rig.pet.state.target, 1842 - 300);
    EXPECT_DOUBLE_EQ(rig.pet.state.speed, 40);
    EXPECT_EQ(rig.pet.facing, -1);

    rig.standing_at(100);
    choose_idle(rig.pet, rig.env);
    // From x = 100 the middle lies to the right, so the target is 100 + 300 = 400, facing right.
    EXPECT_DOUBLE_EQ(rig.pet.state.target, 400);
    EXPECT_EQ(rig.pet.facing, 1);

    rig.env.monitors = {WorkArea{0, 0, 400, 1040, 1.0}};  // the margins hold the walk in
    rig.standing_at(200);
    choose_idle(rig.pet, rig.env);
    // In a 400-wide area the right margin sits at 350, so 200 + 300 = 500 is held at 350.
    EXPECT_DOUBLE_EQ(rig.pet.state.target, 350);
    EXPECT_EQ(rig.env.drawsTaken, 0);
}

// The pet stands for 2 s. After 1 s it is still standing; the second step meets the deadline and
// draws 0.9 (at or above 7/12, a stand) and 0.0 (12 + 0 s).
TEST(PetIdle, RestingPoseEndsInANewChoiceUnlessAsleepOrShowingItsCard) {
    Rig rig;
    rig.standing_at(900, 2);
    rig.step(1000);
    EXPECT_EQ(rig.kind(), Kind::Stand);
    rig.env.script({0.9, 0.0});
    rig.step(1000);  // the deadline has come: a new choice
    EXPECT_EQ(rig.kind(), Kind::Stand);
    EXPECT_NEAR(rig.seconds_left(), 12, 1e-9);

    // The deadline is the 12 s one just set. At it, a sleepy pet chooses sleep again for 30 s,
    // with no draw.
    rig.pet.state = PetState::of(Kind::Sleep);
    rig.pet.sleepy = true;
    rig.step(12000);
    EXPECT_EQ(rig.kind(), Kind::Sleep);
    EXPECT_NEAR(rig.seconds_left(), 30, 1e-9);

    // No longer sleepy but showing its card, the pet makes no new choice at the deadline: it stays
    // asleep with a new 10 s deadline.
    rig.pet.sleepy = false;
    rig.pet.cardShown = true;
    rig.step(30000);
    EXPECT_EQ(rig.kind(), Kind::Sleep);
    EXPECT_NEAR(rig.seconds_left(), 10, 1e-9);
}

}  // namespace
}  // namespace pluvo::pet::testing

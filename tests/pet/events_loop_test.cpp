// Events sent only on change (and again after Sync), and the pluvo-pet loop on virtual time.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pet/pet.h"
#include "pet/pet_thread.h"
#include "platform/channel.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_threads.h"
#include "sim_pet_env.h"

namespace pluvo::pet::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The second call repeats the pose, so it is not resent although its last argument differs. A
// change of facing counts as a new pose.
TEST(PetEvents, TheSamePoseIsSentOnce) {
    Rig rig;
    rig.standing_at(900);
    enter_state(rig.pet, rig.env, PetState::of(Kind::Sit), 30);
    enter_state(rig.pet, rig.env, PetState::of(Kind::Sit), 40);
    EXPECT_EQ(rig.env.take("pluvo:pose"), std::vector<std::string>{R"({"act":"sit","dir":-1,"px":0.0})"});
    rig.pet.facing = 1;
    enter_state(rig.pet, rig.env, PetState::of(Kind::Sit), 40);
    EXPECT_EQ(rig.env.take("pluvo:pose"), std::vector<std::string>{R"({"act":"sit","dir":1,"px":0.0})"});
}

TEST(PetEvents, AShownCardHoldsTheWindowInsideTheWorkArea) {
    Rig rig;
    rig.standing_at(1850);
    rig.cmd(pet_command::CardOpen{true});
    EXPECT_TRUE(rig.pet.cardShown);
    EXPECT_TRUE(rig.env.takesInput);
    // A window centred on 1850 would run 1700 to 2000, past the right bound 1920. With the card
    // shown it is moved to 1620, and px 80 shifts the drawing back. y is 1040 - 330 = 710.
    EXPECT_EQ(rig.env.rects.back(), (std::array<int32_t, 4>{1620, 710, 300, 330}));
    EXPECT_EQ(rig.env.take("pluvo:pose"), std::vector<std::string>{R"({"act":"stand","dir":-1,"px":80.0})"});

    rig.cmd(pet_command::CardOpen{false});
    EXPECT_FALSE(rig.env.takesInput);
    // Without the card the window is centred on the pet again, 1850 - 150 = 1700.
    EXPECT_EQ(rig.env.rects.back(), (std::array<int32_t, 4>{1700, 710, 300, 330}));
    EXPECT_EQ(rig.env.take("pluvo:pose"), std::vector<std::string>{R"({"act":"stand","dir":-1,"px":0.0})"});
    // Closing the card leaves 4 s until the next decision.
    EXPECT_NEAR(rig.seconds_left(), 4, 1e-9);
}

TEST(PetEvents, AWalkMovesTheWindowOnlyWhenItsPixelsChange) {
    Rig rig;
    rig.standing_at(900);
    // lastRect already matches the standing window, so only real pixel changes move it.
    rig.pet.lastRect = {750, 710, 300, 330};
    rig.pet.state = PetState::walk(false, 800, 28);
    rig.pet.deadline = rig.env.now() + seconds(15);
    rig.env.rects.clear();
    for (int i = 0; i < 15; ++i) rig.step(16);  // 28 per second: under half a pixel per step
    EXPECT_LT(rig.env.rects.size(), 15u);
    // At 0.448 px per step the rounded x changes on some steps only; the bounds are kept loose.
    EXPECT_GE(rig.env.rects.size(), 6u);
    // The walk was set directly, so no pose event is expected.
    EXPECT_TRUE(rig.env.take("pluvo:pose").empty());
}

TEST(PetEvents, TheFirstEdgeIsSentEvenWhenItSaysNoEdge) {
    Rig rig;
    rig.pet.x = 900;
    rig.pet.y = 600;
    detect_edge(rig.pet, rig.env, false);
    detect_edge(rig.pet, rig.env, false);
    // The identical second report is not resent.
    EXPECT_EQ(rig.env.take("pluvo:edge"), std::vector<std::string>{R"({"side":null,"near":0.0,"dock":false})"});
}

TEST(PetEvents, CarryNullIsSentOnceAfterAPosition) {
    Rig rig;
    rig.standing_at(900);
    emit_pet_carry(rig.pet, rig.env);
    // Nothing is sent while not carrying and with no earlier position.
    EXPECT_TRUE(rig.env.take("pluvo:pet-carry").empty());
    rig.pet.carrying = true;
    rig.pet.near = 0.456;
    rig.pet.y = 700.4;
    emit_pet_carry(rig.pet, rig.env);
    emit_pet_carry(rig.pet, rig.env);
    rig.cmd(pet_command::Show{false});
    emit_pet_carry(rig.pet, rig.env);
    // y 700.4 is rounded to 700.0 and near 0.456 to 0.46. The repeated call adds nothing, and
    // after the hide a single null is sent.
    EXPECT_EQ(rig.env.take("pluvo:pet-carry"),
              (std::vector<std::string>{R"({"x":900.0,"y":700.0,"near":0.46})", "null"}));
}

TEST(PetEvents, PayloadsAtScale) {
    Rig rig;
    rig.env.monitors = {WorkArea{-10, 20, 2870, 1640, 1.5}};
    rig.pet.carrying = true;
    rig.pet.x = 290;
    rig.pet.y = 650;
    emit_pet_carry(rig.pet, rig.env);
    // Logical coordinates: (290 + 10) / 1.5 = 200 and (650 - 20) / 1.5 = 420.
    EXPECT_EQ(rig.env.take("pluvo:pet-carry"), std::vector<std::string>{R"({"x":200.0,"y":420.0,"near":0.0})"});
    EXPECT_EQ(write_dock_payload(Side::bottom, 58), R"({"edge":"bottom","along":58.0})");
}

TEST(PetEvents, SyncSendsThePoseAndTheDockAgain) {
    Rig rig(PetStart{.side = Side::left});
    rig.cmd(pet_command::SidePeek{});
    rig.env.events.clear();
    rig.cmd(pet_command::Sync{});
    // Sync sends the dock before the pose.
    EXPECT_EQ(rig.env.names(), (std::vector<std::string>{"pluvo:dock", "pluvo:pose"}));
    EXPECT_EQ(rig.env.take("pluvo:pose"), std::vector<std::string>{R"({"act":"side","dir":1,"px":0.0})"});

    rig.standing_at(900);
    rig.cmd(pet_command::Sync{});
    rig.cmd(pet_command::Sync{});
    // Each Sync resends the pose even when it is unchanged.
    EXPECT_EQ(rig.env.take("pluvo:pose"),
              (std::vector<std::string>{R"({"act":"stand","dir":1,"px":0.0})", R"({"act":"stand","dir":1,"px":0.0})"}));

    rig.cmd(pet_command::Show{false});
    rig.cmd(pet_command::Sync{});
    EXPECT_TRUE(rig.env.events.empty());  // nothing to say while hidden
}

struct WaitCase {
    Kind kind;
    Duration wait;
};

TEST(PetLoop, EachStateWaitsItsOwnTime) {
    const Instant now{seconds(100)};
    // Hidden and Tucked sleep a minute, Walk ticks at 66 ms, Peeking at 50 ms, and the moving
    // states at 16 ms.
    const WaitCase table[] = {
        {Kind::Hidden, seconds(60)},       {Kind::Walk, milliseconds(66)},     {Kind::Grabbed, milliseconds(16)},
        {Kind::Drag, milliseconds(16)},    {Kind::Fall, milliseconds(16)},     {Kind::Tucked, seconds(60)},
        {Kind::Peeking, milliseconds(50)}, {Kind::TuckedGrab, milliseconds(16)}, {Kind::Handle, milliseconds(16)},
        {Kind::Docking, milliseconds(16)},
    };
    for (const WaitCase& c : table) {
        Pet pet;
        pet.state = PetState::of(c.kind);
        EXPECT_EQ(pet_wait(pet, now), c.wait) << static_cast<int>(c.kind);
    }
    Pet resting;
    for (const Kind k : {Kind::Stand, Kind::Sit, Kind::Sleep, Kind::Land}) {
        resting.state = PetState::of(k);
        // Resting states wait until their deadline, capped at 20 s, and poll at 20 ms once it has
        // passed.
        resting.deadline = now + seconds(7);
        EXPECT_EQ(pet_wait(resting, now), seconds(7));
        resting.deadline = now + seconds(90);
        EXPECT_EQ(pet_wait(resting, now), seconds(20));
        resting.deadline = Instant{seconds(99)};
        EXPECT_EQ(pet_wait(resting, now), milliseconds(20));
    }
    Pet retreating;
    retreating.state = PetState{.kind = Kind::Retreating, .until = now + milliseconds(300)};
    // Retreating waits until its end, then 16 ms once that end is reached.
    EXPECT_EQ(pet_wait(retreating, now), milliseconds(300));
    retreating.state.until = now;
    EXPECT_EQ(pet_wait(retreating, now), milliseconds(16));
}

TEST(PetLoop, WaitsOnVirtualTimeHandlesEveryQueuedCommandThenSteps) {
    SimPetEnv env;
    auto [tx, rx] = channel<PetCommand>(env.clock);
    Pet pet = new_pet(PetStart{}, env.now());
    const Instant start = env.now();

    // Hidden with an empty channel, the loop sleeps the full 60 s on the virtual clock.
    ASSERT_TRUE(pet_loop_once(pet, env, rx));  // hidden: the whole minute passes
    EXPECT_EQ(env.now() - start, seconds(60));

    env.clock.advance(milliseconds(5));
    // All three commands are queued before the loop runs, so a single pass handles them in order.
    tx.send(pet_command::Sleepy{true});
    tx.send(pet_command::Show{true});
    tx.send(pet_command::Drank{});
    ASSERT_TRUE(pet_loop_once(pet, env, rx));
    EXPECT_EQ(env.now() - start, seconds(60) + milliseconds(5));  // a message cuts the wait short
    // Shown asleep, then the drink made it hop; the step has already moved it.
    EXPECT_EQ(pet.state.kind, Kind::Fall);
    EXPECT_TRUE(pet.state.hop);
    EXPECT_EQ(env.take("pluvo:pose"), (std::vector<std::string>{R"({"act":"sleep","dir":-1,"px":0.0})",
                                                                R"({"act":"hop","dir":-1,"px":0.0})"}));

    ASSERT_TRUE(pet_loop_once(pet, env, rx));
    // Fall waits 16 ms, so the total goes from 5 to 21 ms past the minute.
    EXPECT_EQ(env.now() - start, seconds(60) + milliseconds(21));

    { auto gone = std::move(tx); }
    // Dropping the only sender closes the channel, and the loop reports it should stop.
    EXPECT_FALSE(pet_loop_once(pet, env, rx));
}

TEST(PetLoop, TheThreadIsNamedAndEndsWhenTheChannelCloses) {
    sim::SimThreads threads;
    auto env = std::make_shared<SimPetEnv>();
    auto [tx, rx] = channel<PetCommand>(env->clock);
    ASSERT_FALSE(start_pet_thread(threads, env, std::move(rx), PetStart{}));
    // The simulated threads record the spawn under its name; its body then runs here on the test
    // thread.
    auto spawned = threads.take("pluvo-pet");
    ASSERT_TRUE(spawned);
    tx.send(pet_command::Show{true});
    { auto gone = std::move(tx); }
    env->script({0.9, 0.0});
    spawned->body();  // handles the show, steps, then finds the channel closed
    // A set rectangle shows the show and the step ran before the closed channel ended the body.
    EXPECT_FALSE(env->rects.empty());
}

TEST(PetLoop, ShellEnvironmentTalksToThePetWindowOnly) {
    sim::SimShell shell;
    sim::SimClock clock;
    // Every platform call is stubbed, so only the shell-backed parts of ShellPetEnvironment are
    // exercised.
    struct Env final : ShellPetEnvironment {
        using ShellPetEnvironment::ShellPetEnvironment;
        Point cursor() override { return {}; }
        bool primary_button_down() override { return false; }
        WorkArea work_area_at(double, double) override { return {}; }
        void set_window_rect(int32_t, int32_t, int32_t, int32_t) override {}
        void set_takes_input(bool) override {}
        void set_hit_box(const HitBox&) override {}
        void store_pet_place(Side, double) override {}
        void store_pet_place_and_hello(Side, double) override {}
    } env(shell, clock);
    // The empty simulated shell has no pet window to find.
    EXPECT_FALSE(env.find_window());
    env.emit("pluvo:pose", "{}");
    const auto events = shell.take_events();
    ASSERT_EQ(events.size(), 1u);
    // Events are addressed to the pet window.
    EXPECT_EQ(events[0].target, "pet");
    const double u = env.random_unit();
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
    EXPECT_EQ(env.now(), clock.instant_now());
}

}  // namespace
}  // namespace pluvo::pet::testing

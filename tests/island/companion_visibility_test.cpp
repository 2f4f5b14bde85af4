/*
 * Tests how the companions' visibility is decided and applied. decide_visibility maps settings and
 * the full-screen reading to three outputs: whether the island shows, the pet's mode and handle
 * mode. update_visibility carries that decision to the island and pet windows, sends pet commands
 * and shows the pet after a 250 ms delay on a thread. show_peek routes a peek to wherever the
 * companions are. The fixtures drive a SimApp whose shell, clock and thread registry record every
 * call, so tests run the delayed work by hand and compare the recorded commands and events.
 */
#include "island/companion_visibility.h"

#include <gtest/gtest.h>

#include <thread>

#include "island/companions.h"
#include "support/companion_windows.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::SimApp;

// The first five flags are inputs to decide_visibility, and the last three fields are the decision
// expected.
struct VisibilityCase {
    bool showPet, fullscreen, petPeek, showIsland, petHandle;
    bool islandShown;
    PetMode petMode;
    bool handleMode;
};

TEST(Visibility, FollowsTheTable) {
    // Row three shows full screen hiding the island and reducing a shown pet to peek-only. Rows
    // four and five show handle mode only when the pet is not shown, peek and handle are on, and
    // the screen is not full.
    const VisibilityCase cases[] = {
        {true, false, false, true, true, true, PetMode::full, false},
        {true, false, true, false, false, false, PetMode::full, false},
        {true, true, false, true, true, false, PetMode::peekOnly, false},
        {false, false, true, false, true, false, PetMode::peekOnly, true},
        {false, true, true, false, true, false, PetMode::peekOnly, false},
        {false, false, true, false, false, false, PetMode::peekOnly, false},
        {false, false, true, true, true, true, PetMode::none, false},
        {false, true, true, true, true, false, PetMode::none, false},
        {false, false, false, false, true, false, PetMode::none, false},
    };
    for (const VisibilityCase& c : cases) {
        Settings s;
        s.showPet = c.showPet;
        // pauseInFullscreen is on in every row, so the fullscreen reading is what varies the
        // outcome.
        s.pauseInFullscreen = true;
        s.petPeek = c.petPeek;
        s.showIsland = c.showIsland;
        s.petHandle = c.petHandle;
        Readings readings;
        readings.fullscreen = c.fullscreen;
        const VisibilityDecision d = decide_visibility(s, readings);
        EXPECT_EQ(d, (VisibilityDecision{c.islandShown, c.petMode, c.handleMode}))
            << "showPet " << c.showPet << " fullscreen " << c.fullscreen << " petPeek " << c.petPeek << " showIsland "
            << c.showIsland << " petHandle " << c.petHandle;
    }
    // Full screen without the pause setting pauses nothing.
    Settings s;
    // The defaults give a shown island and a full pet, so the pause setting alone decides whether
    // full screen changes anything.
    s.pauseInFullscreen = false;
    Readings full;
    full.fullscreen = true;
    EXPECT_EQ(decide_visibility(s, full), (VisibilityDecision{true, PetMode::full, false}));
}

class VisibilityRun : public ::testing::Test {
protected:
    VisibilityRun() {
        // Both windows start hidden, so any window that ends up visible was shown by update.
        sim.shell.open_page_window(testing::companion_spec("island"));
        sim.shell.open_page_window(testing::companion_spec("pet"));
        sim.shell.hide_window("island");
        sim.shell.hide_window("pet");
    }
    // companions keeps its state between calls, which lets a repeated update with nothing changed
    // be checked for doing nothing.
    void update() { update_visibility(*sim.app, companions); }
    // set takes a plain function pointer, so only lambdas without captures can be passed.
    void set(void (*change)(Settings&)) { change(sim.store().settings); }
    bool visible(const char* label) { return sim.shell.window(label)->visible; }
    // Runs the delayed pet shows started so far.
    int run_delayed_shows() {
        int n = 0;
        // Drains the sim thread registry, running each body on this thread. A body's wait passes
        // on the sim clock, not in real time.
        while (auto t = sim.threads.take("")) {
            t->body();
            ++n;
        }
        return n;
    }

    SimApp sim;
    CompanionFlags flags;
    Companions companions{flags, {}};
};

TEST_F(VisibilityRun, DefaultsShowTheIslandAndThePetAQuarterSecondLater) {
    update();
    // The hit-test follower is woken once, for the companions just shown.
    EXPECT_EQ(sim.desktop.follower_wakes(), 1u);  // the hit test answers for the shown companions
    EXPECT_TRUE(visible("island"));
    EXPECT_FALSE(visible("pet"));
    // Show{true} goes out at once, while the pet window itself appears only after the delayed show
    // runs.
    EXPECT_EQ(sim.take_pet_commands(), (std::vector<PetCommand>{pet_command::Show{true}}));
    const Instant before = sim.clock.instant_now();
    EXPECT_EQ(run_delayed_shows(), 1);
    // The delayed show waits 250 ms of sim time before making the pet window visible.
    EXPECT_EQ(sim.clock.instant_now() - before, Duration(std::chrono::milliseconds(250)));
    EXPECT_TRUE(visible("pet"));

    // Nothing changed: no window call, no pet command, no thread.
    const std::size_t calls = sim.shell.calls().size();
    // With nothing changed, update must make no window call, send no pet command and start no
    // thread.
    update();
    EXPECT_EQ(sim.shell.calls().size(), calls);
    EXPECT_TRUE(sim.take_pet_commands().empty());
    EXPECT_TRUE(sim.threads.names().empty());
    EXPECT_EQ(sim.desktop.follower_wakes(), 1u);
}

TEST_F(VisibilityRun, ShowPetOffThenOnWithinTheDelayEndsVisible) {
    update();
    run_delayed_shows();
    sim.take_pet_commands();
    set([](Settings& s) { s.showPet = false; });
    // Turning the pet off hides its window at once, with no delay.
    update();
    EXPECT_FALSE(visible("pet"));
    set([](Settings& s) { s.showPet = true; });
    // Both Show commands are sent in order, and the delayed show started by the second leaves the
    // pet visible.
    update();
    EXPECT_EQ(sim.take_pet_commands(),
              (std::vector<PetCommand>{pet_command::Show{false}, pet_command::Show{true}}));
    run_delayed_shows();
    EXPECT_TRUE(visible("pet"));
}

TEST_F(VisibilityRun, ShowPetOnThenOffWithinTheDelayStaysHidden) {
    set([](Settings& s) { s.showPet = false; });
    update();
    set([](Settings& s) { s.showPet = true; });
    update();
    set([](Settings& s) { s.showPet = false; });
    update();
    run_delayed_shows();
    EXPECT_FALSE(visible("pet"));
}

TEST_F(VisibilityRun, FullScreenWithdrawsAndTheHandleTucks) {
    set([](Settings& s) {
        s.showIsland = false;
        s.showPet = false;
        s.petPeek = true;
        s.petHandle = true;
    });
    update();
    EXPECT_EQ(sim.take_pet_commands(), (std::vector<PetCommand>{pet_command::Show{false},
                                                                pet_command::Tuck{true}}));
    sim.state().readings.fullscreen = true;
    update();
    // Full screen turns handle mode off, which untucks the pet.
    EXPECT_EQ(sim.take_pet_commands(), (std::vector<PetCommand>{pet_command::Tuck{false}}));
    sim.state().readings.fullscreen = false;
    update();
    EXPECT_EQ(sim.take_pet_commands(), (std::vector<PetCommand>{pet_command::Tuck{true}}));
    // petHandle off: untucks, the pet stays peek-only.
    set([](Settings& s) { s.petHandle = false; });
    update();
    EXPECT_EQ(sim.take_pet_commands(), (std::vector<PetCommand>{pet_command::Tuck{false}}));
    EXPECT_EQ(sim.state().petMode, PetMode::peekOnly);
}

// Records, for every window job handed to the main thread, whether the visibility lock was
// held and the state lock free at that moment (tested from another thread, as the owner
// may not try its own lock).
class WatchingShell : public sim::SimShell {
public:
    // Visibility counts as held when try_lock fails. A successful try means the lock was free, so
    // it is released at once; the same applies to the state lock. The two are probed for each
    // posted job.
    bool post_to_main_thread(std::function<void()> job) override {
        if (visibility != nullptr && state != nullptr) {
            bool visibility_held = false;
            bool state_free = false;
            std::thread probe([&] {
                visibility_held = !visibility->try_lock();
                if (!visibility_held) visibility->unlock();
                state_free = state->try_lock();
                if (state_free) state->unlock();
            });
            probe.join();
            held.push_back(visibility_held && state_free);
        }
        // The job is still forwarded to the base shell, so the windows change as usual.
        return sim::SimShell::post_to_main_thread(std::move(job));
    }
    std::mutex* visibility = nullptr;
    Mutex* state = nullptr;
    std::vector<bool> held;
};

// A decision and its dispatch are one step under the visibility lock, so a later decision
// can never queue its window job before an earlier one's; the state lock is not held then.
TEST_F(VisibilityRun, DispatchesUnderTheVisibilityLockOnly) {
    WatchingShell watching;
    watching.open_page_window(testing::companion_spec("island"));
    watching.open_page_window(testing::companion_spec("pet"));
    watching.visibility = &companions.visibilityMutex;
    watching.state = &sim.app->state_mutex;
    // The app is pointed at the local shell and pointed back afterwards, before that shell goes
    // out of scope.
    sim.app->platform.shell = &watching;
    update();  // island shown, pet hidden
    set([](Settings& s) { s.showIsland = false; });
    update();
    // Exactly two posts are expected across the two updates. Each one must happen under the
    // visibility lock while the state lock is free.
    EXPECT_EQ(watching.held, (std::vector<bool>{true, true}));
    sim.app->platform.shell = &sim.shell;
}

class PeekRouting : public VisibilityRun {};

struct PeekCase {
    const char* name;
    bool showIsland, showPet, petPeek, fullscreen;
    std::vector<std::string> targets;  // "label:payload"
    std::vector<PetCommand> pet;
};

TEST_F(PeekRouting, GoesWhereTheCompanionsAre) {
    // plain is the payload for level 2 with every flag false, and it is sent when the island shows
    // the peek.
    const std::string plain = R"({"level":2,"bubble":false,"side":false,"test":false,"hello":false})";
    const PeekCase cases[] = {
        {"island and pet", true, true, false, false, {"island:" + plain, "pet:" + plain}, {}},
        {"bubble", false, true, false, false,
         {R"(pet:{"level":2,"bubble":true,"side":false,"test":false,"hello":false})"}, {pet_command::Call{}}},
        {"side", false, false, true, false,
         {R"(pet:{"level":2,"bubble":false,"side":true,"test":false,"hello":false})"}, {pet_command::SidePeek{}}},
        {"island only, pet none", true, false, true, false, {"island:" + plain}, {}},
        {"full screen, pet withdrawn: nothing shown", true, true, false, true, {}, {}},
        {"nothing", false, false, false, false, {}, {}},
    };
    for (const PeekCase& c : cases) {
        // Settings are changed in the store directly, then update settles the decision. The
        // commands and events it causes are then cleared, so only the peek's output is compared.
        Settings& s = sim.store().settings;
        s.showIsland = c.showIsland;
        s.showPet = c.showPet;
        s.petPeek = c.petPeek;
        s.pauseInFullscreen = true;
        sim.state().readings.fullscreen = c.fullscreen;
        update();
        sim.take_pet_commands();
        sim.shell.take_events();
        // Level 2 with test false, as the payloads' "level" and "test" fields show.
        show_peek(*sim.app, 2, false);
        std::vector<std::string> got;
        for (const auto& e : sim.take_events("pluvo:peek")) got.push_back(e.target + ":" + e.payload);
        EXPECT_EQ(got, c.targets) << c.name;
        const std::vector<PetCommand> pet = sim.take_pet_commands();
        EXPECT_EQ(pet, c.pet) << c.name;
    }
}

TEST_F(PeekRouting, FullScreenWithTheIslandPausedOffGoesToTheIslandOnly) {
    // showPet on but withdrawn (peek-only) while the island stays: the island-only row.
    Settings& s = sim.store().settings;
    s.pauseInFullscreen = true;
    sim.state().readings.fullscreen = true;
    update();
    // Forcing islandShown after update decided otherwise shows that routing reads this flag, so
    // the peek goes to the island alone even with the pet peek-only.
    sim.state().islandShown = true;  // as if the island were still up
    sim.shell.take_events();
    show_peek(*sim.app, 1, true);
    const auto events = sim.take_events("pluvo:peek");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "island");
    EXPECT_EQ(events[0].payload, R"({"level":1,"bubble":false,"side":false,"test":true,"hello":false})");
}

TEST_F(VisibilityRun, HelloStoresThePlaceThenPeeksFromTheSide) {
    std::vector<Settings> stored;
    // Each settings update is recorded and then written to the store under the state lock.
    sim.actions.on_update_settings = [&](App& app, Settings s) {
        stored.push_back(s);
        StateGuard guard = lock_state(app);
        app.state.store.settings = s;
    };
    // The placement's work runs on a registered thread, which is taken and run by hand below.
    ASSERT_FALSE(start_pet_place(*sim.app, sim.threads, Side::left, 0.3, true));
    auto t = sim.threads.take("");
    ASSERT_TRUE(t);
    const Instant before = sim.clock.instant_now();
    t->body();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].petSide, Side::left);
    EXPECT_EQ(stored[0].petSpot, 0.3);
    EXPECT_FALSE(stored[0].showPet);
    EXPECT_TRUE(stored[0].petPeek);
    // 420 ms pass on the sim clock between storing the place and the side peek.
    EXPECT_EQ(sim.clock.instant_now() - before, Duration(std::chrono::milliseconds(420)));
    const auto events = sim.take_events("pluvo:peek");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, R"({"level":1,"bubble":false,"side":true,"test":true,"hello":true})");
    EXPECT_EQ(sim.take_pet_commands(), (std::vector<PetCommand>{pet_command::SidePeek{}}));
}

}  // namespace
}  // namespace pluvo

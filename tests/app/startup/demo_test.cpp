/*
 * Drives the demonstration scripts on a simulated clock and records what reaches the pages, the
 * companions and the pet as a timeline of millisecond offsets. ObservingClock sits in front of the
 * sim clock, so before each sleep of a script the fixture drains shell events and pet commands
 * into the timeline. Callbacks on the fake companions and dashboard add their own entries the same
 * way. prepare_demo is checked separately for the settings and sample drinks it writes, and
 * start_demo_thread for running the script off the caller's thread.
 */
#include "app/startup/demo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/fakes.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::kMonday;
using testing::SimApp;
using testing::unix_at;
using Log = std::vector<std::string>;

// The sim clock, with a look at the world before every sleep.
class ObservingClock final : public Clock {
  public:
    ObservingClock(sim::SimClock& clock, std::function<void()> before_sleep)
        : clock_(clock), before_sleep_(std::move(before_sleep)) {}
    LocalNow local_now() override { return clock_.local_now(); }
    Instant instant_now() override { return clock_.instant_now(); }
    // Draining before the sleep stamps what the script sent with the time it was sent, not the
    // time after the wait.
    void sleep(Duration d) override {
        before_sleep_();
        clock_.sleep(d);
    }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                    Instant deadline, const std::function<bool()>& ready) override {
        return clock_.wait_until(lock, cv, deadline, ready);
    }

  private:
    sim::SimClock& clock_;
    std::function<void()> before_sleep_;
};

class Demo : public ::testing::Test {
  protected:
    // clock is built after sim, as member order dictates, because it wraps sim.clock.
    Demo() : sim(Store{}, unix_at(kMonday, 15, 0)), clock(sim.clock, [this] { observe(); }) {
        sim.start_day();
        App& app = *sim.app;
        // The app's clock is swapped for the observing one so every sleep of the script passes
        // through observe.
        app.platform.clock = &clock;
        sim.companions.on_show_peek = [this](App&, uint8_t level, bool test) {
            note("peek " + std::to_string(level) + (test ? " test" : ""));
        };
        sim.companions.on_update_visibility = [this](App&) { note("visibility"); };
        sim.dashboard.on_show = [this](App&) { note("dashboard"); };
        {
            // One commit under the state lock, after which its events are thrown away, so each
            // timeline starts empty.
            auto guard = lock_state(app);
            save_and_publish(app, app.state);
        }
        (void)sim.shell.take_events();
        start = sim.clock.instant_now();
    }

    // What the script did and when, in milliseconds after it started.
    Log run(const std::string& value) {
        run_demo(*sim.app, value);
        // Catches what the script sent after its last sleep.
        observe();
        Log out = std::move(timeline);
        // Cleared after the move because a moved-from vector is left valid but in an unspecified
        // state.
        timeline.clear();
        return out;
    }

    void note(const std::string& what) {
        // Draining first keeps earlier events ahead of this note in the timeline.
        observe();
        timeline.push_back(std::to_string(ms()) + " " + what);
    }
    void observe() {
        for (const auto& e : sim.shell.take_events()) {
            // An empty target is shown as all; the state event's payload is left out so the
            // expected timelines do not depend on the whole state.
            timeline.push_back(std::to_string(ms()) + " " + (e.target.empty() ? "all" : e.target) +
                               " " + e.name + (e.name == "pluvo:state" ? "" : " " + e.payload));
        }
        for (const auto& c : sim.take_pet_commands()) {
            timeline.push_back(std::to_string(ms()) + " pet " + testing::pet_command_name(c));
            throws.push_back(c);
        }
    }
    long ms() {
        // Whole milliseconds since start, truncated by the integer division of the two durations.
        return static_cast<long>((sim.clock.instant_now() - start) / std::chrono::milliseconds(1));
    }

    SimApp sim;
    ObservingClock clock;
    Instant start;
    Log timeline;
    std::vector<PetCommand> throws;
};

TEST_F(Demo, EachScriptRunsOnceOnTheClock) {
    struct Case {
        std::string value;
        Log timeline;
    };
    // Names match exactly: "Peek" and the empty name run no script and leave only the state event
    // at 2500 ms.
    const std::vector<Case> cases{
        {"pet", {"2500 all pluvo:state", "3300 pet pluvo:demo \"open\""}},
        {"peek", {"2500 all pluvo:state", "3300 peek 1"}},
        {"side", {"2500 all pluvo:state", "3300 visibility", "4800 peek 1 test"}},
        {"throw", {"2500 all pluvo:state", "3300 pet Throw", "7300 pet Throw", "11300 pet Throw"}},
        {"expanded", {"2500 all pluvo:state", "3300 island pluvo:demo \"expanded\""}},
        {"dashboard", {"2500 all pluvo:state", "3300 dashboard"}},
        {"onboarding", {"2500 all pluvo:state", "3300 dashboard"}},
        {"Peek", {"2500 all pluvo:state"}},
        {"", {"2500 all pluvo:state"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case measures from its own start, because the cases run one after another on the
        // same app.
        start = sim.clock.instant_now();
        // The state goes out again although it did not change: the pages have loaded by now.
        EXPECT_EQ(run(c.value), c.timeline);
    }
}

TEST_F(Demo, ThrowsFlingThePetUpAndAway) {
    (void)run("throw");
    // Three throws, all with the same velocity.
    ASSERT_EQ(throws.size(), 3u);
    for (const PetCommand& c : throws)
        EXPECT_EQ(c, (PetCommand{pet_command::Throw{700.0, -900.0}}));
}

TEST(DemoSetup, SettingsAndSampleDrinksByValue) {
    struct Case {
        std::string value;
        bool onboarded;
        bool showPet;
        bool petPeek;
        std::size_t entries;
    };
    const std::vector<Case> cases{
        {"peek", true, true, false, 3},        {"side", true, false, true, 3},
        {"onboarding", false, true, false, 0}, {"dashboard", true, true, false, 3},
        {"Peek", true, true, false, 3},        {"", true, true, false, 3},
    };
    const int64_t now = unix_at(kMonday, 15, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        AppState state;
        // Set to the opposite first, so the check proves prepare_demo wrote the value.
        state.store.settings.onboarded = !c.onboarded;
        prepare_demo(state, c.value, now);
        EXPECT_EQ(state.store.settings.onboarded, c.onboarded);
        EXPECT_EQ(state.store.settings.showPet, c.showPet);
        EXPECT_EQ(state.store.settings.petPeek, c.petPeek);
        EXPECT_EQ(state.store.day.entries.size(), c.entries);
    }
}

TEST(DemoSetup, SampleDrinksAreThreeAndLeaveAFilledDayAlone) {
    const int64_t now = unix_at(kMonday, 15, 0);
    AppState state;
    prepare_demo(state, "peek", now);
    // The samples sit 4 h, 2 h 20 min and 1 h 30 min before now, and 250 + 250 + 150 gives the
    // day's 650.
    EXPECT_EQ(state.store.day.entries, (std::vector<Entry>{{now - 14400, 250, DrinkKind::water},
                                                           {now - 8400, 250, DrinkKind::tea},
                                                           {now - 5400, 150, DrinkKind::water}}));
    EXPECT_EQ(day_intake(state.store.day), 650u);

    AppState filled;
    // A day that already holds an entry is not given the samples.
    filled.store.day.entries.push_back(Entry{now - 60, 400, DrinkKind::coffee});
    prepare_demo(filled, "peek", now);
    EXPECT_EQ(filled.store.day.entries.size(), 1u);
}

TEST(DemoSetup, TheScriptRunsOnItsOwnThreadAndItsChangesReachTheNextCommit) {
    SimApp sim(Store{}, unix_at(kMonday, 15, 0));
    sim.start_day();
    prepare_demo(sim.state(), "pet", sim.clock.unix());
    EXPECT_EQ(start_demo_thread(sim.app, "pet"), std::nullopt);
    EXPECT_TRUE(sim.writes.empty());  // setup's own commit came earlier; the script's saves this
    auto thread = sim.threads.take("");
    ASSERT_TRUE(thread);
    // Running the body sends one demo event to the pet and makes one write whose JSON carries the
    // onboarded flag set by prepare_demo.
    thread->body();
    const auto demo = sim.take_events("pluvo:demo");
    ASSERT_EQ(demo.size(), 1u);
    EXPECT_EQ(demo[0].target, "pet");
    ASSERT_EQ(sim.writes.size(), 1u);
    EXPECT_NE(sim.writes[0].find(R"("onboarded":true)"), std::string::npos);

    SimApp failing(Store{}, unix_at(kMonday, 15, 0));
    // With every empty-named spawn failing, the error comes back as a value instead of ending the
    // process.
    failing.threads.fail_spawns_named("");
    EXPECT_TRUE(start_demo_thread(failing.app, "pet").has_value());
}

}  // namespace
}  // namespace pluvo

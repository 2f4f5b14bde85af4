/*
 * Table tests pin down the engine's pure steps: how long to wait between ticks, how much away time
 * a tick adds, whether a reminder peek fires, and which pet flags a derived state gives. Later
 * tests drive engine_tick, engine_step, run_engine and start_engine on the SimApp backend. Its
 * clock, sensors, shell, thread spawner and file writer are simulated, so waits show up as clock
 * differences instead of real sleeps. Each table case builds a fresh AppState, applies its arrange
 * function and checks the result, with the case label as the failure message.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using namespace std::chrono_literals;
using testing::kMonday;
using testing::local_at;
using testing::SimApp;
using testing::unix_at;

// Expected waits: 15 s in active hours and 30 s outside them, on a day off, or when idle for 300 s
// or more. A pending reminder gives 1 s, even in the evening and while away. A drinking or
// celebrating deadline that lands before the normal wait gives its distance plus 250 ms, so 3 s
// becomes 3250 ms. A deadline equal to now counts as past. A deadline of INT64_MAX leaves the
// normal 15 s, so the addition must not wrap into a short or negative wait.
TEST(EngineWait, Table) {
    const LocalNow work = local_at(kMonday, 10, 0);
    const LocalNow evening = local_at(kMonday, 20, 0);
    struct Case {
        const char* what;
        LocalNow now;
        // The arrange function also receives now, so deadlines and pendingSince can be set
        // relative to now.unix.
        void (*arrange)(AppState&, const LocalNow&);
        Duration wait;
    };
    const std::vector<Case> cases = {
        {"active hours", work, [](AppState&, const LocalNow&) {}, 15s},
        {"outside them", evening, [](AppState&, const LocalNow&) {}, 30s},
        {"a day off", local_at(CivilDate{2025, 6, 21}, 10, 0), [](AppState&, const LocalNow&) {},
         30s},
        {"user away", work, [](AppState& s, const LocalNow&) { s.readings.idleSecs = 300; }, 30s},
        {"idle 299 s", work, [](AppState& s, const LocalNow&) { s.readings.idleSecs = 299; }, 15s},
        {"a reminder waits", work, [](AppState& s, const LocalNow& n) { s.pendingSince = n.unix; },
         1s},
        {"pending wins over away", evening,
         [](AppState& s, const LocalNow& n) {
             s.pendingSince = n.unix;
             s.readings.idleSecs = 900;
         },
         1s},
        {"drinking ends in 3 s", work,
         [](AppState& s, const LocalNow& n) { s.drinkingUntil = n.unix + 3; }, 3250ms},
        {"celebrating ends in 7 s", evening,
         [](AppState& s, const LocalNow& n) { s.celebratingUntil = n.unix + 7; }, 7250ms},
        {"the earlier deadline counts", work,
         [](AppState& s, const LocalNow& n) {
             s.drinkingUntil = n.unix + 3;
             s.celebratingUntil = n.unix + 7;
         },
         3250ms},
        {"a far deadline does not shorten", work,
         [](AppState& s, const LocalNow& n) { s.celebratingUntil = n.unix + 100; }, 15s},
        {"a later deadline leaves the pending second", work,
         [](AppState& s, const LocalNow& n) {
             s.pendingSince = n.unix;
             s.drinkingUntil = n.unix + 1;
         },
         1s},
        {"a deadline now is past", work,
         [](AppState& s, const LocalNow& n) { s.drinkingUntil = n.unix; }, 15s},
        {"a deadline at the end of time", work,
         [](AppState& s, const LocalNow&) { s.celebratingUntil = INT64_MAX; }, 15s},
    };
    for (const auto& c : cases) {
        // A fresh AppState per case keeps one case's readings or deadlines from leaking into the
        // next.
        AppState st;
        c.arrange(st, c.now);
        EXPECT_EQ(compute_wait(st, c.now), c.wait) << c.what;
    }
}

// Gaps up to 45 s are treated as normal ticks and add nothing; a 46 s gap adds all 46 s. Idle for
// 300 s or more, or a locked screen, adds the whole tick. Gaps are clipped to today's active
// hours: a gap that starts three days earlier at 20:00 and ends at 09:30 adds 09:00 to 09:30,
// which is 1800 s, and 08:00 to 10:00 adds 3600 s. A clock set back adds nothing.
TEST(AwayTime, Table) {
    // Active hours 09:00-17:00, Monday to Friday.
    struct Case {
        const char* what;
        std::optional<int64_t> last_tick;
        int64_t now;
        Readings readings;
        uint32_t added;
    };
    const CivilDate saturday{2025, 6, 21};
    const std::vector<Case> cases = {
        {"first tick counts nothing", std::nullopt, unix_at(kMonday, 12, 0), {}, 0},
        {"a normal 15 s tick", unix_at(kMonday, 12, 0), unix_at(kMonday, 12, 0, 15), {}, 0},
        {"a 45 s gap is still normal", unix_at(kMonday, 12, 0), unix_at(kMonday, 12, 0, 45), {}, 0},
        {"a 46 s gap counts", unix_at(kMonday, 12, 0), unix_at(kMonday, 12, 0, 46), {}, 46},
        {"idle over 299 s counts the tick",
         unix_at(kMonday, 12, 0),
         unix_at(kMonday, 12, 0, 30),
         {.idleSecs = 300},
         30},
        {"locked counts the tick",
         unix_at(kMonday, 12, 0),
         unix_at(kMonday, 12, 0, 30),
         {.locked = true},
         30},
        {"asleep 12:00 to 13:30", unix_at(kMonday, 12, 0), unix_at(kMonday, 13, 30), {}, 5400},
        {"outside the active hours nothing",
         unix_at(kMonday, 17, 0),
         unix_at(kMonday, 19, 0),
         {},
         0},
        {"a day off nothing", unix_at(saturday, 10, 0), unix_at(saturday, 12, 0), {}, 0},
        {"clock set back", unix_at(kMonday, 12, 0), unix_at(kMonday, 11, 0), {}, 0},
        // Only the part of a gap inside today's active hours is away time.
        {"shut at 20:00, opened at 09:30",
         unix_at(add_days(kMonday, -3), 20, 0),
         unix_at(kMonday, 9, 30),
         {},
         1800},
        {"shut at 08:00, opened at 10:00",
         unix_at(kMonday, 8, 0),
         unix_at(kMonday, 10, 0),
         {},
         3600},
        {"idle tick across the work start",
         unix_at(kMonday, 8, 59, 50),
         unix_at(kMonday, 9, 0, 5),
         {.idleSecs = 900},
         5},
        {"a stored tick far in the past", INT64_MIN, unix_at(kMonday, 9, 1), {}, 60},
    };
    for (const auto& c : cases) {
        AppState st;
        // Active hours are stored as minutes since midnight, so 9 * 60 is 09:00 and 17 * 60 is
        // 17:00.
        st.store.settings.workStartMin = 9 * 60;
        st.store.settings.workEndMin = 17 * 60;
        // Starting at 100 shows that count_away_time adds to the day's total rather than
        // overwriting it.
        st.store.day.awaySecs = 100;
        st.lastTick = c.last_tick;
        st.readings = c.readings;
        count_away_time(st, local_from_unix(c.now, 0));
        EXPECT_EQ(st.store.day.awaySecs, 100 + c.added) << c.what;
        // lastTick moves to now in every case, including the first tick, ticks outside the active
        // hours and a clock set back.
        EXPECT_EQ(st.lastTick, c.now) << c.what;
    }
}

// With active hours 08:00 to 20:00, the gap from 09:00 to 17:00 is 28800 s but adds only 21600 s,
// a six-hour cap. The second half starts just below UINT32_MAX and adds a 300 s gap. The sum stops
// at UINT32_MAX instead of wrapping.
TEST(AwayTime, AtMostSixHoursAndSaturating) {
    AppState st;
    st.store.settings.workStartMin = 8 * 60;
    st.store.settings.workEndMin = 20 * 60;
    st.lastTick = unix_at(kMonday, 9, 0);
    count_away_time(st, local_at(kMonday, 17, 0));
    EXPECT_EQ(st.store.day.awaySecs, 21600u) << "a sleep of 8 hours inside the active hours";

    st.store.day.awaySecs = UINT32_MAX - 10;
    st.lastTick = unix_at(kMonday, 17, 0);
    count_away_time(st, local_at(kMonday, 17, 5));
    EXPECT_EQ(st.store.day.awaySecs, UINT32_MAX);
}

// A work day at 10:41 with a shortfall over 200 and the last drink 41 minutes ago.
AppState due_state() {
    // The goal is set both in the settings and on the day record. Cases change this base state
    // before deciding.
    AppState st;
    st.store.settings.goalMl = 2000;
    st.store.day.date = kMonday;
    st.store.day.goalMl = 2000;
    st.store.day.entries = {{unix_at(kMonday, 10, 0), 100, DrinkKind::water}};
    return st;
}

// This helper runs the same two calls as a tick: derive_state from the store, the deadlines, now
// and the readings, then decide_reminder with the time since the last sip. It returns the fired
// peek level, if any. decide_reminder also updates st.pendingSince, peeks and lastPeekAt.
std::optional<uint8_t> decide(AppState& st, const LocalNow& now) {
    const DerivedState d =
        derive_state(st.store, st.drinkingUntil, st.celebratingUntil, now, st.readings);
    return decide_reminder(st, d, since_last_sip(st.store, now), now);
}

// At 10:41 with idle 0 (typing), a due reminder becomes pending instead of firing. Idle from 2 s
// to 119 s fires at once. Idle of 120 s keeps waiting, and idle of 300 s counts as quiet and
// clears the pending reminder. A reminder pending for 480 s fires whatever the idle time; at 479 s
// it does not.
TEST(ReminderDecision, Cases) {
    const LocalNow now = local_at(kMonday, 10, 41);
    struct Case {
        const char* what;
        void (*arrange)(AppState&);
        std::optional<uint8_t> fired;
        bool pending;
    };
    const std::vector<Case> cases = {
        {"typing: waits for a pause", [](AppState&) {}, std::nullopt, true},
        {"idle 1 s still typing", [](AppState& s) { s.readings.idleSecs = 1; }, std::nullopt, true},
        {"idle 2 s fires", [](AppState& s) { s.readings.idleSecs = 2; }, 1, false},
        {"idle 119 s fires", [](AppState& s) { s.readings.idleSecs = 119; }, 1, false},
        {"idle 120 s waits", [](AppState& s) { s.readings.idleSecs = 120; }, std::nullopt, true},
        {"waiting 480 s fires anyway",
         [](AppState& s) { s.pendingSince = unix_at(kMonday, 10, 33); }, 1, false},
        {"waiting 479 s does not",
         [](AppState& s) { s.pendingSince = unix_at(kMonday, 10, 33) + 1; }, std::nullopt, true},
        {"second peek has level 2",
         [](AppState& s) {
             // With one peek already shown 41 minutes ago, the next one fires at level 2, so the
             // level is peeks plus one.
             s.store.day.peeks = 1;
             s.store.day.lastPeekAt = unix_at(kMonday, 10, 0);
             s.readings.idleSecs = 5;
         },
         2, false},
        {"not yet 40 min since the drink",
         [](AppState& s) {
             // This moves the drink to 10:01:01, which is 39 min 59 s before 10:41, just inside
             // the 40-minute rest.
             s.store.day.entries.back().at = unix_at(kMonday, 10, 1) + 1;
             // A stale pendingSince of 1 lets the expected false show that the pending reminder is
             // cleared, not just left unset.
             s.pendingSince = 1;
         },
         std::nullopt, false},
        {"shortfall under 200 clears",
         [](AppState& s) {
             s.store.day.entries.back().ml = 500;
             s.pendingSince = 1;
         },
         std::nullopt, false},
        {"normal nudge used up clears",
         [](AppState& s) {
             // Two peeks already shown use up the normal nudges, so nothing fires and the pending
             // reminder is dropped.
             s.store.day.peeks = 2;
             s.pendingSince = 1;
             s.readings.idleSecs = 5;
         },
         std::nullopt, false},
        {"no companion clears",
         [](AppState& s) {
             s.store.settings.showIsland = s.store.settings.showPet = false;
             s.pendingSince = 1;
             s.readings.idleSecs = 5;
         },
         std::nullopt, false},
        {"the edge peek alone may remind",
         [](AppState& s) {
             // With the island and the pet hidden, petPeek on its own is enough for a reminder to
             // fire.
             s.store.settings.showIsland = s.store.settings.showPet = false;
             s.store.settings.petPeek = true;
             s.readings.idleSecs = 5;
         },
         1, false},
        {"the pet alone reminds",
         [](AppState& s) {
             s.store.settings.showIsland = false;
             s.store.settings.showPet = true;
             s.store.settings.petPeek = false;
             s.readings.idleSecs = 5;
         },
         1, false},
        {"inside the spacing: pending kept",
         [](AppState& s) {
             s.store.day.peeks = 1;
             // The previous peek was 1499 s ago, inside the spacing. The reminder is held back,
             // but an existing pending mark is kept for later.
             s.store.day.lastPeekAt = unix_at(kMonday, 10, 41) - 1499;
             s.pendingSince = 77;
             s.readings.idleSecs = 5;
         },
         std::nullopt, true},
        {"inside the spacing: not set either",
         [](AppState& s) {
             s.store.day.peeks = 1;
             s.store.day.lastPeekAt = unix_at(kMonday, 10, 41) - 1499;
         },
         std::nullopt, false},
        {"quiet clears",
         [](AppState& s) {
             s.readings.idleSecs = 300;
             s.pendingSince = 1;
         },
         std::nullopt, false},
        {"a call clears",
         [](AppState& s) {
             s.readings.inCall = true;
             s.readings.idleSecs = 5;
         },
         std::nullopt, false},
        {"interval mode: 45 min since the sip",
         [](AppState& s) {
             // Interval mode ignores the shortfall: even with 3000 ml drunk, 45 minutes since the
             // sip fires. The next case, at 44 minutes, clears.
             s.store.settings.remindMode = RemindMode::interval;
             s.store.day.entries.back().at = unix_at(kMonday, 9, 56);
             s.store.day.entries.back().ml = 3000;
             s.readings.idleSecs = 5;
         },
         1, false},
        {"interval mode: 44 min",
         [](AppState& s) {
             s.store.settings.remindMode = RemindMode::interval;
             s.store.day.entries.back().at = unix_at(kMonday, 9, 57);
             s.pendingSince = 1;
         },
         std::nullopt, false},
    };
    for (const auto& c : cases) {
        AppState st = due_state();
        c.arrange(st);
        // On a fire, peeks goes up by exactly one and lastPeekAt becomes now; otherwise peeks
        // stays the same.
        const auto before = st.store.day.peeks;
        const auto fired = decide(st, now);
        EXPECT_EQ(fired, c.fired) << c.what;
        EXPECT_EQ(st.pendingSince.has_value(), c.pending) << c.what;
        if (fired) {
            EXPECT_EQ(st.store.day.peeks, before + 1) << c.what;
            EXPECT_EQ(st.store.day.lastPeekAt, now.unix) << c.what;
        } else {
            EXPECT_EQ(st.store.day.peeks, before) << c.what;
        }
    }
}

// In interval mode, 18:30 is outside the active hours, so nothing fires and the stale pending mark
// is dropped.
TEST(ReminderDecision, IntervalModeClearsOutsideTheActiveHours) {
    AppState st = due_state();
    st.store.settings.remindMode = RemindMode::interval;
    st.pendingSince = 5;
    EXPECT_EQ(decide(st, local_at(kMonday, 18, 30)), std::nullopt);
    EXPECT_FALSE(st.pendingSince);
}

// The first flag follows a sleepy mood and the third follows a thirsty mood. The second is set for
// a call or full screen but not for away, and it is forced on until onboarding is done.
TEST(PetFlags, FromMoodQuietAndWelcome) {
    DerivedState d;
    Settings s;
    s.onboarded = true;
    EXPECT_EQ(pet_flags(d, s), (PetFlags{false, false, false}));
    d.mood = Mood::sleepy;
    d.quiet = Quiet::call;
    EXPECT_EQ(pet_flags(d, s), (PetFlags{true, true, false}));
    d.mood = Mood::thirsty;
    d.quiet = Quiet::fullscreen;
    EXPECT_EQ(pet_flags(d, s), (PetFlags{false, true, true}));
    d.quiet = Quiet::away;
    EXPECT_EQ(pet_flags(d, s), (PetFlags{false, false, true}));
    s.onboarded = false;
    EXPECT_EQ(pet_flags(d, s), (PetFlags{false, true, true}))
        << "hushed until the welcome flow is done";
}

// ---- Ticks on the sim backend ----

struct Recorded {
    // Each counter records how many times the matching hook ran; peeks stores the levels passed to
    // on_show_peek, in order.
    std::vector<uint8_t> peeks;
    int visibility = 0;
    int on_top = 0;
    int reapply = 0;
    int dashboard = 0;
};

// Hooks capture rec by reference, so rec must outlive every tick run on sim. on_show_peek asserts
// that engine-driven peeks never carry the test flag.
void record_hooks(SimApp& sim, Recorded& rec) {
    auto& h = sim.companions;
    h.on_show_peek = [&rec](App&, uint8_t level, bool test) {
        EXPECT_FALSE(test);
        rec.peeks.push_back(level);
    };
    h.on_update_visibility = [&rec](App&) { ++rec.visibility; };
    h.on_keep_island_on_top = [&rec](App&) { ++rec.on_top; };
    h.on_reapply_island_mode = [&rec](App&) { ++rec.reapply; };
    sim.dashboard.on_open = [&rec](App&) { ++rec.dashboard; };
}

// The first tick sends Sleepy, Hush and Thirsty in that order. A tick with unchanged flags sends
// nothing and reports petFlagsSent false.
TEST(EngineTick, PetFlagsGoOnlyOnChangeAllThreeInOrder) {
    SimApp sim;
    sim.store().settings.onboarded = true;
    sim.clock.set_unix(unix_at(kMonday, 10, 0));

    engine_tick(*sim.app);
    auto sent = sim.take_pet_commands();
    ASSERT_EQ(sent.size(), 3u) << "the first tick always tells the pet";
    EXPECT_EQ(sent[0], PetCommand{pet_command::Sleepy{false}});
    EXPECT_EQ(sent[1], PetCommand{pet_command::Hush{false}});
    EXPECT_EQ(sent[2], PetCommand{pet_command::Thirsty{false}});

    sim.clock.advance(15s);
    EXPECT_FALSE(engine_tick(*sim.app).petFlagsSent);
    EXPECT_TRUE(sim.take_pet_commands().empty());

    // A microphone in use turns Hush on at the next tick, and the change to that one flag resends
    // all three commands.
    sim.sensors.set_device_in_use("microphone", true);
    sim.clock.advance(15s);
    EXPECT_TRUE(engine_tick(*sim.app).petFlagsSent);
    sent = sim.take_pet_commands();
    ASSERT_EQ(sent.size(), 3u) << "one changed flag sends all three";
    EXPECT_EQ(sent[0], PetCommand{pet_command::Sleepy{false}});
    EXPECT_EQ(sent[1], PetCommand{pet_command::Hush{true}});
    EXPECT_EQ(sent[2], PetCommand{pet_command::Thirsty{false}});
}

TEST(EngineTick, CallsTheCompanionsEveryTickWithoutTheLock) {
    SimApp sim;
    Recorded rec;
    record_hooks(sim, rec);
    sim.clock.set_unix(unix_at(kMonday, 10, 0));
    bool lock_free = true;
    // The probe tries the state mutex without blocking. If owns_lock is true on every tick, the
    // engine is not holding the lock while it calls the companion hooks.
    sim.companions.on_update_visibility = [&](App& app) {
        std::unique_lock probe(app.state_mutex, std::try_to_lock);
        lock_free = lock_free && probe.owns_lock();
        ++rec.visibility;
    };
    for (int i = 0; i < 3; ++i) {
        engine_tick(*sim.app);
        sim.clock.advance(15s);
    }
    EXPECT_TRUE(lock_free);
    EXPECT_EQ(rec.visibility, 3);
    EXPECT_EQ(rec.on_top, 3);
    EXPECT_EQ(rec.reapply, 3) << "the sim shell runs jobs posted from the main thread at once";
}

TEST(EngineTick, ReplacementGoesToTheMainThread) {
    SimApp sim;
    Recorded rec;
    record_hooks(sim, rec);
    // A default thread id as the main thread makes the test thread count as another thread, so the
    // island re-placement is queued instead of run at once.
    sim.shell.set_main_thread(std::thread::id{});  // the test thread plays the engine thread
    engine_tick(*sim.app);
    EXPECT_EQ(rec.reapply, 0);
    // run_main_jobs returns how many queued jobs it ran; exactly one is expected.
    EXPECT_EQ(sim.shell.run_main_jobs(), 1u);
    EXPECT_EQ(rec.reapply, 1);
}

TEST(EngineTick, DoesNotAskWhetherPackaged) {
    SimApp sim;
    // Five ticks must leave the packaged-status sensor unread.
    for (int i = 0; i < 5; ++i) engine_tick(*sim.app);
    EXPECT_EQ(sim.sensors.packaged_reads(), 0);
}

// ---- The loop ----

TEST(EngineLoop, WakesFoldIntoOneTick) {
    SimApp sim;
    sim.clock.set_unix(unix_at(kMonday, 10, 0));
    // Right after the first tick, the next wait is 15 s. Two wakes are then queued before either
    // step runs.
    engine_tick(*sim.app);  // first tick done; next wait is 15 s

    wake_engine(*sim.app);
    wake_engine(*sim.app);
    const int64_t before = sim.clock.unix();
    // engine_step returns true while the loop should go on. The first step returns without moving
    // the clock; the second waits the full 15 s, so both wakes together produced only one early
    // tick.
    ASSERT_TRUE(engine_step(*sim.app, sim.wake));
    EXPECT_EQ(sim.clock.unix(), before) << "a wake ends the wait at once";
    ASSERT_TRUE(engine_step(*sim.app, sim.wake));
    EXPECT_EQ(sim.clock.unix(), before + 15) << "the second wake was folded into the first tick";
}

TEST(EngineLoop, DrinkDeadlineWakesAQuarterSecondLater) {
    SimApp sim;
    sim.store().settings.onboarded = true;
    // Marking the welcome flow done and this version as seen keeps the news step from acting
    // during this test.
    sim.store().settings.seenVersion = "0.5.8";
    sim.clock.set_unix(unix_at(kMonday, 10, 0));
    engine_tick(*sim.app);
    {
        // The deadline is set under the state lock, and save_and_publish emits a pluvo:state event
        // whose mood is drinking.
        auto guard = lock_state(*sim.app);
        sim.state().drinkingUntil = sim.clock.unix() + 3;
        save_and_publish(*sim.app, sim.state());
    }
    EXPECT_NE(sim.take_events("pluvo:state").back().payload.find(R"("mood":"drinking")"),
              std::string::npos);
    const Instant start = sim.clock.instant_now();
    ASSERT_TRUE(engine_step(*sim.app, sim.wake));
    // The step sleeps until the deadline plus 250 ms and then publishes exactly one state event,
    // whose mood is no longer drinking.
    EXPECT_EQ(sim.clock.instant_now() - start, 3250ms);
    auto events = sim.take_events("pluvo:state");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload.find(R"("mood":"drinking")"), std::string::npos);
}

TEST(EngineLoop, EndsWhenTheWakeChannelIsGone) {
    SimApp sim;
    Recorded rec;
    record_hooks(sim, rec);
    // Replacing engineWake with a default Sender drops the only sender, so the channel closes.
    // run_engine still waits 500 ms and places the island once, then returns without a tick.
    sim.app->engineWake = Sender<Wake>();  // the only sender
    const Instant start = sim.clock.instant_now();
    run_engine(*sim.app, sim.wake);
    EXPECT_EQ(sim.clock.instant_now() - start, 500ms) << "half a second, then the island is placed";
    EXPECT_EQ(rec.reapply, 1);
    EXPECT_EQ(rec.visibility, 0) << "no tick";
}

TEST(EngineLoop, StartsItsNamedThread) {
    SimApp sim;
    Recorded rec;
    record_hooks(sim, rec);
    auto wake = std::move(sim.wake);
    // start_engine returns nullopt on success and registers a thread named pluvo-engine with stack
    // size 0, which the sim records instead of running.
    EXPECT_EQ(start_engine(sim.app, std::move(wake)), std::nullopt);
    auto spawned = sim.threads.take("pluvo-engine");
    ASSERT_TRUE(spawned);
    EXPECT_EQ(spawned->stack_size, 0u);

    // Run the body here, as the engine thread: the island is placed after half a second, the
    // first tick (readings, roll-over, pet flags) comes after the first 15 s wait; then the
    // channel goes away and the loop ends.
    sim.clock.set_unix(unix_at(kMonday, 10, 0));
    sim.shell.set_main_thread(std::thread::id{});
    const Instant start = sim.clock.instant_now();
    std::optional<Duration> first_tick;
    // The first store write comes from the first tick. The hook records its time and drops the
    // sender, so the loop ends after that tick. 15500 ms is the 500 ms start delay plus the 15 s
    // wait.
    sim.writer.on_write = [&](const std::filesystem::path&, const std::string&) {
        first_tick = sim.clock.instant_now() - start;
        sim.app->engineWake = Sender<Wake>();
        return true;
    };
    spawned->body();
    EXPECT_EQ(first_tick, Duration(15500ms));
    EXPECT_EQ(sim.store().day.date, kMonday);
    EXPECT_EQ(sim.take_pet_commands().size(), 3u);
    // The body ran on a non-main thread, so both island placements were queued: the one at start
    // and the one from the tick.
    EXPECT_EQ(sim.shell.run_main_jobs(), 2u) << "the start's placement and the tick's";
    EXPECT_EQ(rec.reapply, 2);
    EXPECT_EQ(rec.visibility, 1);
}

TEST(EngineLoop, ReportsAThreadThatCannotStart) {
    SimApp sim;
    // A failed spawn comes back as an error string that names the thread.
    sim.threads.fail_spawns_named("pluvo-engine");
    auto wake = std::move(sim.wake);
    const auto error = start_engine(sim.app, std::move(wake));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("pluvo-engine"), std::string::npos);
}

}  // namespace
}  // namespace pluvo

// Whole days on the sim clock: the engine loop runs step by step, the sensors follow a
// script of the user's day, and every reminder is checked against what held at that moment.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/snapshot.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using namespace std::chrono_literals;
using testing::kMonday;
using testing::local_at;
using testing::SimApp;
using testing::unix_at;
using Reading = sim::SimSensors::Reading;

// Activities a script segment can hold; quiet_activity splits them into moments fit for a reminder
// and moments that are not.
enum class Doing {
    typing,          // typing with a short pause every two minutes
    typing_nonstop,  // never a pause
    mic_call,        // typing with pauses, microphone in use
    video_call,      // typing with pauses, webcam in use
    presenting,      // a full-screen presentation
    locked,          // screen locked, no input
    away,            // no input, screen on
};

bool quiet_activity(Doing d) {
    // Only the two typing activities are fit for a reminder; a reminder fired during any other
    // activity fails expect_only_at_natural_moments and AWeek.
    return d != Doing::typing && d != Doing::typing_nonstop;
}

struct Segment {
    int from_min, to_min;  // minutes after midnight
    Doing doing;
};

// A script of segments for every day; outside them the user is gone (screen locked).
struct DayScript {
    std::vector<Segment> segments;

    // at returns the first segment whose half-open minute range [from_min, to_min) holds the local
    // minute. since gets the seconds from that segment's start, taken from the day base now.unix -
    // now.secs plus from_min * 60. Outside every segment the user counts as locked, with a fixed
    // 3600 s since.
    Doing at(int64_t unix, int64_t* since = nullptr) const {
        const LocalNow now = local_from_unix(unix, 0);
        const int minute = static_cast<int>(now.minute_of_day());
        for (const auto& s : segments) {
            if (minute >= s.from_min && minute < s.to_min) {
                if (since) *since = unix - (now.unix - now.secs + s.from_min * 60);
                return s.doing;
            }
        }
        if (since) *since = 3600;
        return Doing::locked;
    }

    Reading reading(int64_t unix) const {
        int64_t since = 0;
        const Doing d = at(unix, &since);
        Reading r;
        // Each 120 s cycle has 100 s of typing at idle 0 and then a 20 s pause in which idle
        // climbs from 0 to 19. For example, unix % 120 == 105 gives idle 5.
        const auto pauses = static_cast<uint64_t>(unix % 120 < 100 ? 0 : unix % 120 - 100);
        switch (d) {
            case Doing::typing:
                r.idleSecs = pauses;
                break;
            case Doing::typing_nonstop:
                r.idleSecs = 0;
                break;
            case Doing::mic_call:
                r.idleSecs = pauses;
                r.microphone = true;
                break;
            case Doing::video_call:
                r.idleSecs = pauses;
                r.webcam = true;
                break;
            case Doing::presenting:
                r.idleSecs = pauses;
                r.presence = Presence::busy;
                break;
            // Locked and away report idle as the time since the segment began, so idle grows
            // across the whole stretch; only locked also reports not_present.
            case Doing::locked:
                r.idleSecs = static_cast<uint64_t>(since);
                r.presence = Presence::not_present;
                break;
            case Doing::away:
                r.idleSecs = static_cast<uint64_t>(since);
                break;
        }
        return r;
    }
};

// Minutes after midnight, for example hm(9, 45) is 585.
constexpr int hm(int h, int m) {
    return h * 60 + m;
}

// An eight-hour day at the desk with calls, a presentation, lunch and a few idle stretches.
DayScript work_day() {
    // The segments run back to back from 8:30 to 18:30. With work_store's 9:00–17:00 hours, the
    // first half hour and the last stretch fall outside work hours.
    return DayScript{{
        {hm(8, 30), hm(9, 0), Doing::typing},
        {hm(9, 0), hm(9, 45), Doing::typing},
        {hm(9, 45), hm(10, 30), Doing::mic_call},
        {hm(10, 30), hm(11, 0), Doing::typing},
        {hm(11, 0), hm(11, 45), Doing::presenting},
        {hm(11, 45), hm(12, 0), Doing::typing},
        {hm(12, 0), hm(13, 0), Doing::locked},
        {hm(13, 0), hm(14, 0), Doing::typing},
        {hm(14, 0), hm(14, 40), Doing::away},
        {hm(14, 40), hm(15, 30), Doing::typing_nonstop},
        {hm(15, 30), hm(16, 0), Doing::video_call},
        {hm(16, 0), hm(17, 0), Doing::typing},
        {hm(17, 0), hm(18, 30), Doing::away},
    }};
}

// What held at the moment a peek was shown: its time, its level, the readings, and the quiet
// reason and work-hours flag derived from them.
struct Fired {
    int64_t at;
    uint8_t level;
    Readings readings;
    std::optional<Quiet> quiet;
    bool inWorkHours;
};

// The engine on the sim backend, the user following a script, drinking two minutes after
// each reminder (as log_drink would: the day's peeks start again, the pending reminder ends).
class Simulation {
  public:
    explicit Simulation(Store store = {}) : sim(std::move(store)) {
        sim.store().settings.onboarded = true;
        sim.store().settings.seenVersion = "0.5.8";
        sim.companions.on_show_peek = [this](App& app, uint8_t level, bool test) {
            // No scenario asks for a test peek.
            EXPECT_FALSE(test);
            // The state lock keeps the readings and the derived quiet reason consistent with what
            // the engine saw when it chose to peek.
            auto guard = lock_state(app);
            const AppState& st = app.state;
            const LocalNow now = app.platform.clock->local_now();
            const auto d =
                derive_state(st.store, st.drinkingUntil, st.celebratingUntil, now, st.readings);
            fired.push_back(Fired{now.unix, level, st.readings, d.quiet, d.inWorkHours});
            // The reply is scheduled, not done inside the callback, so that run_until performs it
            // later on the engine thread's side.
            if (drink_after_peek) drink_at = now.unix + 120;
        };
    }

    void follow(const DayScript& script) {
        sim.sensors.set_script([script](int64_t unix) { return script.reading(unix); });
    }

    // Mirrors a logged drink: the day rolls over first so the entry lands in today's record, then
    // peeks reset, the pending reminder ends, drinkingUntil is set 3 s ahead, and the result is
    // saved and published.
    void drink(uint32_t ml) {
        {
            auto guard = lock_state(*sim.app);
            AppState& st = sim.state();
            const LocalNow now = sim.clock.local_now();
            roll_over_day(st, now);
            st.store.day.entries.push_back(Entry{now.unix, ml, DrinkKind::water});
            st.store.day.peeks = 0;
            st.pendingSince.reset();
            st.drinkingUntil = now.unix + 3;
            save_and_publish(*sim.app, st);
        }
        // The engine is woken only after the inner block has released the state lock.
        wake_engine(*sim.app);
    }

    // Runs the engine loop until the clock reaches `unix`; `each` runs after every tick.
    void run_until(int64_t unix, const std::function<void()>& each = {}) {
        // The loop ends only because engine_step moves the sim clock; ASSERT_TRUE returns from
        // run_until as soon as a step reports false.
        while (sim.clock.unix() < unix) {
            ASSERT_TRUE(engine_step(*sim.app, sim.wake));
            ++ticks;
            // Uses >= because one step can move the clock past drink_at by more than a second.
            if (drink_at && sim.clock.unix() >= *drink_at) {
                drink_at.reset();
                drink(250);
            }
            if (each) each();
        }
    }

    SimApp sim;
    std::vector<Fired> fired;
    bool drink_after_peek = true;
    std::optional<int64_t> drink_at;
    int ticks = 0;
};

// A 2000 ml goal and work hours from 540 to 1020 minutes, that is 9:00 to 17:00.
Store work_store() {
    Store s;
    s.settings.goalMl = 2000;
    s.settings.workStartMin = 9 * 60;
    s.settings.workEndMin = 17 * 60;
    return s;
}

// A store at 10:00 on the Monday: a drink of 100 ml at 10:00 and nothing since.
Simulation& due_at_10_41(Simulation& s) {
    // Sets the clock to 10:00 on kMonday, starts the day, and replaces its entries with a single
    // 100 ml drink at that moment.
    s.sim.clock.set_unix(unix_at(kMonday, 10, 0));
    s.sim.start_day();
    s.sim.store().day.entries = {{unix_at(kMonday, 10, 0), 100, DrinkKind::water}};
    // With no automatic drink after a peek, the reminder stays pending and later peeks pile up
    // without being answered.
    s.drink_after_peek = false;
    return s;
}

TEST(Scenario, TypingWithoutPauseWaitsThenAPauseFires) {
    Simulation s(work_store());
    due_at_10_41(s);
    const int64_t pause_from = unix_at(kMonday, 10, 42, 30);
    s.sim.sensors.set_script([&](int64_t unix) {
        Reading r;
        // Before pause_from, idle alternates 0 and 1 with the second's parity and never reaches 2;
        // afterwards it counts up from 0, so it reaches 2 at pause_from + 2.
        r.idleSecs = unix < pause_from ? (unix % 2) : static_cast<uint64_t>(unix - pause_from);
        return r;
    });
    std::vector<int64_t> pending_ticks;
    s.run_until(unix_at(kMonday, 10, 43), [&] {
        // Records every tick at which a reminder is pending, to check how often a waiting reminder
        // is ticked.
        if (s.sim.state().pendingSince) pending_ticks.push_back(s.sim.clock.unix());
    });
    ASSERT_EQ(s.fired.size(), 1u);
    EXPECT_EQ(s.fired[0].at, pause_from + 2) << "idle 2 s is a natural pause";
    EXPECT_EQ(s.fired[0].level, 1);
    // More than 60 pending ticks means the reminder waited over a minute for the pause before
    // firing.
    ASSERT_GT(pending_ticks.size(), 60u);
    for (std::size_t i = 1; i < pending_ticks.size(); ++i) {
        EXPECT_EQ(pending_ticks[i] - pending_ticks[i - 1], 1)
            << "a waiting reminder ticks every second";
    }
    EXPECT_GE(pending_ticks.front(), unix_at(kMonday, 10, 40));
}

TEST(Scenario, ConstantTypingFires480SecondsAfterItBecameDue) {
    Simulation s(work_store());
    due_at_10_41(s);
    // Idle stays at 0, so no natural pause ever arrives, and the peek fires 480 s after the first
    // pendingSince seen.
    s.sim.sensors.set_idle_secs(0);
    std::optional<int64_t> due_since;
    s.run_until(unix_at(kMonday, 11, 0), [&] {
        if (!due_since && s.sim.state().pendingSince) due_since = *s.sim.state().pendingSince;
    });
    ASSERT_TRUE(due_since);
    ASSERT_EQ(s.fired.size(), 1u);
    EXPECT_EQ(s.fired[0].at, *due_since + 480);
}

TEST(Scenario, SpacingAndTheDailyBudget) {
    struct Case {
        Nudge nudge;
        std::size_t peeks_by_evening;
    };
    for (const auto& c :
         {Case{Nudge::gentle, 1}, Case{Nudge::normal, 2}, Case{Nudge::persistent, 3}}) {
        Simulation s(work_store());
        s.sim.store().settings.nudge = c.nudge;
        due_at_10_41(s);
        // Idle 5 always counts as a natural pause, so only spacing and the budget limit the peeks.
        s.sim.sensors.set_idle_secs(5);  // always a natural pause
        s.run_until(unix_at(kMonday, 18, 0));
        ASSERT_EQ(s.fired.size(), c.peeks_by_evening) << static_cast<int>(c.nudge);
        for (std::size_t i = 0; i < s.fired.size(); ++i) {
            // Levels climb by one per unanswered peek, starting at 1.
            EXPECT_EQ(s.fired[i].level, i + 1);
            if (i > 0) {
                EXPECT_GE(s.fired[i].at - s.fired[i - 1].at, 1500)
                    << "no second peek within 1500 s";
            }
        }
        // The next business day starts a fresh budget.
        s.run_until(unix_at(add_days(kMonday, 1), 9, 45));
        // The next day at 9:45 adds exactly one peek, and it is back at level 1.
        EXPECT_EQ(s.fired.size(), c.peeks_by_evening + 1);
        EXPECT_EQ(s.fired.back().level, 1);
    }
}

TEST(Scenario, NoCompanionNeverReminds) {
    Simulation s(work_store());
    // With neither the island nor the pet shown, no reminder is shown, and none is ever left
    // pending.
    s.sim.store().settings.showIsland = false;
    s.sim.store().settings.showPet = false;
    due_at_10_41(s);
    s.sim.sensors.set_idle_secs(5);
    bool ever_pending = false;
    s.run_until(unix_at(kMonday, 18, 0),
                [&] { ever_pending = ever_pending || s.sim.state().pendingSince; });
    EXPECT_TRUE(s.fired.empty());
    EXPECT_FALSE(ever_pending);
}

TEST(Scenario, GoingAwayClearsTheWaitingReminder) {
    Simulation s(work_store());
    due_at_10_41(s);
    s.sim.sensors.set_idle_secs(0);
    s.run_until(unix_at(kMonday, 10, 42));
    ASSERT_TRUE(s.sim.state().pendingSince);
    // Idle 300 ends the waiting reminder within one tick.
    s.sim.sensors.set_idle_secs(300);
    s.run_until(s.sim.clock.unix() + 1);
    EXPECT_FALSE(s.sim.state().pendingSince);
    const int64_t before = s.sim.clock.unix();
    s.run_until(before + 1);
    // Once the user is idle and nothing is pending, a single step moves the clock 30 s, not 1 s.
    EXPECT_EQ(s.sim.clock.unix() - before, 30);
    EXPECT_TRUE(s.fired.empty());
}

// A laptop shut in the evening and opened the next work morning: only the half hour since
// the work start is away time, so the day's target starts moving at once.
TEST(Scenario, AwayTimeAfterANightWithTheLidShut) {
    Simulation s(work_store());
    const CivilDate friday = add_days(kMonday, -3);
    // An hour of activity on Friday evening leaves a lastTick from the previous day before the
    // jump to Monday.
    s.sim.clock.set_unix(unix_at(friday, 19, 0));
    s.sim.sensors.set_idle_secs(0);
    s.run_until(unix_at(friday, 20, 0));

    s.sim.clock.set_unix(unix_at(kMonday, 9, 30));  // the lid opens
    wake_engine(*s.sim.app);
    s.run_until(unix_at(kMonday, 9, 30) + 1);
    // The first tick after the jump rolls the day over to Monday and counts only the 1800 s since
    // the 9:00 work start as away time.
    EXPECT_EQ(s.sim.store().day.date, kMonday);
    EXPECT_EQ(s.sim.store().day.awaySecs, 1800u);

    s.run_until(unix_at(kMonday, 10, 0));
    auto guard = lock_state(*s.sim.app);
    const auto snap = build_snapshot(s.sim.state(), local_at(kMonday, 10, 0), false);
    // The expected amount is compared through the same rounding helper the snapshot uses, and must
    // be above zero.
    EXPECT_EQ(snap.expectedMl, rounded_expected_ml(2000.0 * 30 / 408));
    EXPECT_GT(snap.expectedMl, 0u);
}

TEST(Scenario, SleepAtNoonCountsTheGap) {
    Simulation s(work_store());
    s.sim.clock.set_unix(unix_at(kMonday, 11, 0));
    s.sim.sensors.set_idle_secs(0);
    s.drink_after_peek = false;
    s.run_until(unix_at(kMonday, 12, 0));
    // lastTick is the last tick before the noon sleep; the gap from it to 13:30 is counted in full
    // as away time.
    const int64_t last = *s.sim.state().lastTick;
    s.sim.clock.set_unix(unix_at(kMonday, 13, 30));
    wake_engine(*s.sim.app);
    s.run_until(unix_at(kMonday, 13, 30) + 1);
    EXPECT_EQ(s.sim.store().day.awaySecs, static_cast<uint32_t>(unix_at(kMonday, 13, 30) - last));
}

void expect_only_at_natural_moments(const Simulation& s, const DayScript& script) {
    for (const auto& f : s.fired) {
        // script.at gives the activity that held at the moment the peek fired.
        const Doing doing = script.at(f.at);
        const LocalNow t = local_from_unix(f.at, 0);
        // Labels failures with the local hour and minute of the peek.
        SCOPED_TRACE(std::to_string(t.minute_of_day() / 60) + ":" +
                     std::to_string(t.minute_of_day() % 60));
        EXPECT_TRUE(f.inWorkHours);
        EXPECT_EQ(f.quiet, std::nullopt);
        EXPECT_FALSE(quiet_activity(doing)) << "a reminder while " << static_cast<int>(doing);
        if (doing == Doing::typing) {
            // While typing, an idle of at least 2 s marks the pause the peek waited for.
            EXPECT_GE(f.readings.idleSecs, 2u);
            EXPECT_LE(f.readings.idleSecs, 119u);
        }
    }
}

TEST(Scenario, AWorkDayWithCallsAPresentationALockAndIdleStretches) {
    Simulation s(work_store());
    const DayScript script = work_day();
    s.follow(script);
    s.sim.clock.set_unix(unix_at(kMonday, 8, 30));
    s.sim.start_day();

    // Each Hush command the pet receives, with the clock time it was taken at and its on flag.
    std::vector<std::pair<int64_t, bool>> hush;  // when the pet was told, and what
    s.run_until(unix_at(kMonday, 18, 30), [&] {
        for (const auto& c : s.sim.take_pet_commands()) {
            if (const auto* h = std::get_if<pet_command::Hush>(&c)) hush.emplace_back(s.sim.clock.unix(), h->on);
        }
    });

    expect_only_at_natural_moments(s, script);
    ASSERT_GE(s.fired.size(), 4u);
    std::size_t nonstop = 0;
    for (const auto& f : s.fired) {
        if (script.at(f.at) == Doing::typing_nonstop) {
            ++nonstop;
            // The nonstop stretch starts at 14:40 and never pauses, so a reminder there can fire
            // only 480 s later, at 14:48 or after.
            EXPECT_GE(f.at, unix_at(kMonday, 14, 48)) << "no pause: only after 480 s of waiting";
        }
    }
    EXPECT_EQ(nonstop, 1u);

    // The pet hushes for the call and the presentation and not otherwise.
    auto hushed_at = [&](int h, int m) {
        // Replays the Hush commands in order and keeps the on flag of the last one sent at or
        // before h:m; false if none came yet.
        bool v = false;
        for (const auto& [at, on] : hush) {
            if (at <= unix_at(kMonday, h, m)) v = on;
        }
        return v;
    };
    EXPECT_FALSE(hushed_at(9, 30));
    EXPECT_TRUE(hushed_at(10, 0));
    EXPECT_FALSE(hushed_at(10, 45));
    EXPECT_TRUE(hushed_at(11, 30));
    EXPECT_FALSE(hushed_at(13, 30));
    EXPECT_TRUE(hushed_at(15, 45));

    // Away time: the locked lunch hour and the idle stretch from 14:05 to 14:40.
    const uint32_t away = s.sim.store().day.awaySecs;
    // Lunch is locked from 12:00 to 13:00, and idle time from 14:05 to 14:40 counts as away; the
    // bounds give each stretch a 45 s window.
    EXPECT_GE(away, 3570u + 2070u);
    EXPECT_LE(away, 3615u + 2115u);
    // Every peek is answered with one 250 ml drink two minutes later, so the day's entries match
    // the peeks one for one.
    EXPECT_EQ(s.sim.store().day.entries.size(), s.fired.size());
}

TEST(Scenario, AWeek) {
    Simulation s(work_store());
    const DayScript desk = work_day();
    const DayScript weekend{{{hm(10, 0), hm(10, 30), Doing::typing}}};
    // weekday() below 5 follows the desk script; the weekend has only half an hour of typing at
    // 10:00.
    s.sim.sensors.set_script([&](int64_t unix) {
        const LocalNow now = local_from_unix(unix, 0);
        return now.weekday() < 5 ? desk.reading(unix) : weekend.reading(unix);
    });
    s.sim.clock.set_unix(unix_at(kMonday, 6, 0));
    s.sim.start_day();
    // Runs one week, from Monday 6:00 to the next Monday 6:00, so seven whole days are rolled into
    // history.
    s.run_until(unix_at(add_days(kMonday, 7), 6, 0));

    std::vector<int> per_day(7, 0);
    for (const auto& f : s.fired) {
        const LocalNow t = local_from_unix(f.at, 0);
        // per_day is indexed by weekday(); here index 0 is kMonday, matching history[d] below.
        ++per_day[t.weekday()];
        const DayScript& script = t.weekday() < 5 ? desk : weekend;
        EXPECT_FALSE(quiet_activity(script.at(f.at)));
        EXPECT_EQ(f.quiet, std::nullopt);
    }
    for (int d = 0; d < 5; ++d) EXPECT_GE(per_day[d], 4) << "weekday " << d;
    EXPECT_EQ(per_day[5] + per_day[6], 0) << "no reminders on days off";

    const auto& history = s.sim.store().history;
    ASSERT_EQ(history.size(), 7u);
    for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(history[d].date, add_days(kMonday, d));
        EXPECT_EQ(history[d].workDay, d < 5);
        if (d >= 5) {
            // No reminders on days off means no answering drinks, so their intake is 0.
            EXPECT_EQ(history[d].intakeMl, 0u);
        }
    }
    EXPECT_EQ(s.sim.store().day.date, add_days(kMonday, 7));
    // The engine loop itself never asks the backend whether the app is packaged.
    EXPECT_EQ(s.sim.sensors.packaged_reads(), 0);
}

}  // namespace
}  // namespace pluvo

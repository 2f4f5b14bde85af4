/*
 * Tests derive_state, since_last_sip and next_reminder_at against the work-day store of the test
 * support, dated with kMonday and placed in time with local_at and unix_at. Each case starts from
 * a fresh store, changes one thing and checks the expected intake, shortfall, thirst, mood, quiet
 * reason and work-hours flag, or the time of the next reminder. The table-driven cases stream
 * their description into any failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/derived_state.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::kMonday;
using testing::local_at;
using testing::unix_at;
using testing::work_day_store;

// Appends a water entry, so the newest call is entries.back(), which several tests edit
// afterwards.
void drink(Store& s, int64_t at, uint32_t ml) {
    s.day.entries.push_back(Entry{at, ml, DrinkKind::water});
}

// derive_state takes the drinking and celebrating deadlines before now; both are unix times and 0
// by default, and MoodRulesInOrder shows that a deadline equal to now no longer holds.
DerivedState derive(const Store& s, const LocalNow& now, Readings readings = {}, int64_t drinking = 0,
                    int64_t celebrating = 0) {
    return derive_state(s, drinking, celebrating, now, readings);
}

// With the 09:00 to 17:00 work day, 85 % of the hours is 408 minutes, reached at 15:48, and the
// expected intake rises linearly to the full goal there and stays full until midnight: at 13:00,
// 2000 × 240 / 408 ≈ 1176.47. Away time is taken off the minutes gone, so 30 minutes away leaves
// 210, and away time longer than the minutes gone gives 0, not a negative. With no drinks the
// shortfall equals the expected intake.
TEST(DeriveState, ExpectedFollowsTheActiveHoursLessAwayTime) {
    struct Case {
        const char* what;
        CivilDate date;
        int hour, minute;
        uint32_t away;
        double expected;
    };
    const CivilDate saturday{2025, 6, 21};
    const std::vector<Case> cases = {
        {"13:00", kMonday, 13, 0, 0, 2000.0 * 240 / 408},
        {"13:00 after 30 min away", kMonday, 13, 0, 1800, 2000.0 * 210 / 408},
        {"85 % of the hours gone", kMonday, 15, 48, 0, 2000},
        {"after the end, until midnight", kMonday, 23, 59, 0, 2000},
        {"before the start", kMonday, 8, 59, 0, 0},
        {"at the start", kMonday, 9, 0, 0, 0},
        {"a day off", saturday, 13, 0, 0, 0},
        {"away longer than the day so far", kMonday, 10, 0, 7200, 0},
    };
    for (const auto& c : cases) {
        Store s = work_day_store();
        s.day.awaySecs = c.away;
        const auto d = derive(s, local_at(c.date, c.hour, c.minute));
        EXPECT_NEAR(d.expected, c.expected, 1e-9) << c.what;
        EXPECT_NEAR(d.shortfall, c.expected, 1e-9) << c.what;
    }
    Store s = work_day_store();
    EXPECT_NEAR(derive(s, local_at(kMonday, 13, 0)).expected, 1176.47, 0.01);
}

// Thirst is (shortfall − 100) / 600 kept within 0 to 1: a shortfall of 400 gives 0.5 and 700 or
// more gives 1. A negative shortfall, from drinking 2300 of a goal of 2000, gives 0. At 19:00 the
// shortfall is still the whole 2000, but thirst is 0 outside the active hours.
TEST(DeriveState, ThirstStartsAt100BehindAndIsFullAt700) {
    // At 15:48 the whole goal of 2000 is expected, so the intake sets the shortfall.
    struct Case {
        double shortfall;
        double thirst;
    };
    for (const auto& c : std::vector<Case>{{100, 0}, {400, 0.5}, {700, 1}, {1500, 1}, {-300, 0}}) {
        Store s = work_day_store();
        drink(s, unix_at(kMonday, 15, 0), static_cast<uint32_t>(2000 - c.shortfall));
        const auto d = derive(s, local_at(kMonday, 15, 48));
        EXPECT_DOUBLE_EQ(d.shortfall, c.shortfall);
        EXPECT_DOUBLE_EQ(d.thirst, c.thirst) << c.shortfall;
    }
    Store s = work_day_store();
    const auto evening = derive(s, local_at(kMonday, 19, 0));
    EXPECT_DOUBLE_EQ(evening.shortfall, 2000);
    EXPECT_DOUBLE_EQ(evening.thirst, 0) << "outside the active hours thirst is 0";
}

// Night runs from 22:00 to before 07:00; idle time of 300 s or more, or a locked screen, makes the
// mood sleepy; a drink at most 1200 s ago makes it happy.
TEST(DeriveState, MoodBoundaries) {
    struct Case {
        const char* what;
        int hour, minute, second;
        Readings readings;
        std::optional<int64_t> drank_secs_ago;  // one 100 ml drink that long ago
        Mood mood;
    };
    const std::vector<Case> cases = {
        {"06:59 is night", 6, 59, 0, {}, std::nullopt, Mood::sleepy},
        {"07:00 is day", 7, 0, 0, {}, std::nullopt, Mood::idle},
        {"21:59 is day", 21, 59, 59, {}, std::nullopt, Mood::idle},
        {"22:00 is night", 22, 0, 0, {}, std::nullopt, Mood::sleepy},
        {"idle 299 s", 9, 30, 0, {.idleSecs = 299}, std::nullopt, Mood::idle},
        {"idle 300 s", 9, 30, 0, {.idleSecs = 300}, std::nullopt, Mood::sleepy},
        {"locked", 9, 30, 0, {.locked = true}, std::nullopt, Mood::sleepy},
        {"drink 1200 s ago", 10, 0, 0, {}, 1200, Mood::happy},
        {"drink 1201 s ago", 10, 0, 0, {}, 1201, Mood::idle},
    };
    for (const auto& c : cases) {
        Store s = work_day_store();
        const LocalNow now = local_at(kMonday, c.hour, c.minute, c.second);
        if (c.drank_secs_ago) drink(s, now.unix - *c.drank_secs_ago, 100);
        EXPECT_EQ(derive(s, now, c.readings).mood, c.mood) << c.what;
    }
}

// Celebrating wins over drinking, drinking over sleepy, and sleepy over thirsty. At 16:00 the full
// goal is expected, yet thirsty needs the last drink to be at least 1800 s ago: 1799 s gives idle.
TEST(DeriveState, MoodRulesInOrder) {
    const LocalNow now = local_at(kMonday, 16, 0);  // 3 h 40 min behind with no drink
    Store s = work_day_store();
    const Readings away{.idleSecs = 600};
    EXPECT_EQ(derive(s, now).mood, Mood::thirsty);
    EXPECT_EQ(derive(s, now, away).mood, Mood::sleepy);
    EXPECT_EQ(derive(s, now, away, now.unix + 3).mood, Mood::drinking);
    EXPECT_EQ(derive(s, now, away, now.unix + 3, now.unix + 7).mood, Mood::celebrating);
    EXPECT_EQ(derive(s, now, away, now.unix, now.unix).mood, Mood::sleepy)
        << "deadlines reached no longer hold";

    // Thirsty needs 30 minutes without a drink.
    drink(s, now.unix - 1799, 100);
    EXPECT_EQ(derive(s, now).mood, Mood::idle);
    s.day.entries.back().at = now.unix - 1800;
    EXPECT_EQ(derive(s, now).mood, Mood::thirsty);
    // A met goal is happy however long ago.
    s.day.entries.back().ml = 2000;
    EXPECT_EQ(derive(s, local_at(kMonday, 20, 0)).mood, Mood::happy);
}

// The reasons rank as off hours, paused, meeting, snoozed, locked, away (idle of 300 s or more),
// call, fullscreen. The step with an empty name removes nothing; each later step clears the reason
// the step before found.
TEST(DeriveState, QuietReasonsInTheirOrder) {
    const LocalNow now = local_at(kMonday, 10, 0);
    Store all = work_day_store();
    all.day.paused = true;
    all.day.meetingUntil = now.unix + 60;
    all.day.snoozeUntil = now.unix + 60;
    const Readings every{.idleSecs = 300, .fullscreen = true, .inCall = true, .locked = true};

    // Each row removes the reason the row before found, so the next one shows.
    struct Step {
        const char* remove;
        std::optional<Quiet> quiet;
    };
    Store s = all;
    Readings readings = every;
    EXPECT_EQ(derive(s, local_at(kMonday, 18, 0), readings).quiet, Quiet::offhours);
    const std::vector<Step> steps = {
        {"", Quiet::paused},         {"paused", Quiet::meeting},   {"meeting", Quiet::snoozed},
        {"snooze", Quiet::locked},   {"locked", Quiet::away},      {"idle", Quiet::call},
        {"call", Quiet::fullscreen}, {"fullscreen", std::nullopt},
    };
    for (const auto& step : steps) {
        const std::string r = step.remove;
        if (r == "paused") s.day.paused = false;
        if (r == "meeting") s.day.meetingUntil.reset();
        if (r == "snooze") s.day.snoozeUntil.reset();
        if (r == "locked") readings.locked = false;
        if (r == "idle") readings.idleSecs = 299;
        if (r == "call") readings.inCall = false;
        if (r == "fullscreen") readings.fullscreen = false;
        EXPECT_EQ(derive(s, now, readings).quiet, step.quiet) << "after removing " << r;
    }
}

// Meeting and snooze hold only while their time is later than now. With pauseInCalls or
// pauseInFullscreen turned off, a call or a full-screen window gives no quiet reason, and 16:59:59
// is still within the work hours while 17:00 is off hours.
TEST(DeriveState, QuietEdges) {
    const LocalNow now = local_at(kMonday, 10, 0);
    Store s = work_day_store();
    s.day.meetingUntil = now.unix;
    EXPECT_EQ(derive(s, now).quiet, std::nullopt) << "a meeting ending exactly now no longer holds";
    s.day.snoozeUntil = now.unix + 1;
    EXPECT_EQ(derive(s, now).quiet, Quiet::snoozed);

    Store calls_off = work_day_store();
    calls_off.settings.pauseInCalls = false;
    EXPECT_EQ(derive(calls_off, now, {.inCall = true}).quiet, std::nullopt);
    Store full_off = work_day_store();
    full_off.settings.pauseInFullscreen = false;
    EXPECT_EQ(derive(full_off, now, {.fullscreen = true}).quiet, std::nullopt);
    EXPECT_EQ(derive(work_day_store(), local_at(kMonday, 17, 0)).quiet, Quiet::offhours)
        << "the end is exclusive";
    EXPECT_EQ(derive(work_day_store(), local_at(kMonday, 16, 59, 59)).inWorkHours, true);
}

// Counts seconds from the last drink, or from the 09:00 start when there is none, and never goes
// below 0: before the start and for a drink stored later than now it gives 0. A drink stored at
// INT64_MIN gives INT64_MAX rather than overflowing.
TEST(SinceLastSip, CountsFromTheLastDrinkOrTheWorkStart) {
    Store s = work_day_store();
    EXPECT_EQ(since_last_sip(s, local_at(kMonday, 8, 0)), 0) << "never negative before the start";
    EXPECT_EQ(since_last_sip(s, local_at(kMonday, 9, 41, 5)), 41 * 60 + 5);
    drink(s, unix_at(kMonday, 9, 30), 200);
    EXPECT_EQ(since_last_sip(s, local_at(kMonday, 10, 0)), 1800);
    drink(s, unix_at(kMonday, 10, 30), 200);  // logged with a clock that ran ahead
    EXPECT_EQ(since_last_sip(s, local_at(kMonday, 10, 0)), 0);
    s.day.entries.back().at = INT64_MIN;  // any stored time is possible
    EXPECT_EQ(since_last_sip(s, local_at(kMonday, 10, 0)), INT64_MAX);
}

// Reach is the time the expected intake grows to intake + 200: 200 / 2000 × 425 min = 42.5 min =
// 2550 s on a fresh day, or 255 min for an intake of 1000, and 30 minutes away push it 30 minutes
// later. The smart time is the later of reach and 40 minutes after the last drink (or the start):
// a drink at 09:05 gives 09:45. Interval mode counts 45 minutes from the later of the last drink,
// the start and the last peek. Snooze and an unended meeting push the time out to their end. Any
// of showIsland, showPet or petPeek is enough to be reminded; a normal nudge allows two peeks and
// a persistent one more. A time at the work end or beyond it gives none, and so do the extreme
// stored times.
TEST(NextReminderAt, Cases) {
    // Goal 2000 over 09:00-17:20: a span of 425 minutes, so each 200 ml of target takes 42.5 min.
    const int64_t start = unix_at(kMonday, 9, 0);
    struct Case {
        const char* what;
        // Captureless lambdas convert to this function pointer.
        void (*arrange)(Store&);
        LocalNow now;
        std::optional<int64_t> expected;
    };
    const std::vector<Case> cases = {
        {"fresh day: reach (42.5 min) is later than start + 40 min", [](Store&) {},
         local_at(kMonday, 9, 0), start + 2550},
        {"40 min after the last drink, when that is later than reach",
         [](Store& s) { drink(s, unix_at(kMonday, 9, 5), 1); }, local_at(kMonday, 9, 10),
         unix_at(kMonday, 9, 45)},
        {"reach for intake + 200", [](Store& s) { drink(s, unix_at(kMonday, 9, 0), 1000); },
         local_at(kMonday, 9, 30), start + 255 * 60},
        {"30 min away moves reach 30 min",
         [](Store& s) {
             drink(s, unix_at(kMonday, 9, 0), 1000);
             s.day.awaySecs = 1800;
         },
         local_at(kMonday, 9, 30), start + 285 * 60},
        {"smart: intake 1850 of 2000 leaves no reminder",
         [](Store& s) { drink(s, unix_at(kMonday, 9, 30), 1850); }, local_at(kMonday, 10, 0),
         std::nullopt},
        {"interval: a time even with the goal met",
         [](Store& s) {
             s.settings.remindMode = RemindMode::interval;
             drink(s, unix_at(kMonday, 9, 30), 2500);
         },
         local_at(kMonday, 10, 0), unix_at(kMonday, 10, 15)},
        {"interval without drinks counts from the start",
         [](Store& s) { s.settings.remindMode = RemindMode::interval; },
         local_at(kMonday, 9, 5, 30), unix_at(kMonday, 9, 45)},
        {"spacing after the last peek",
         [](Store& s) {
             s.settings.remindMode = RemindMode::interval;
             drink(s, unix_at(kMonday, 9, 0), 100);
             s.day.peeks = 1;
             s.day.lastPeekAt = unix_at(kMonday, 9, 50);
         },
         local_at(kMonday, 10, 0), unix_at(kMonday, 10, 35)},
        {"snooze pushes it", [](Store& s) { s.day.snoozeUntil = unix_at(kMonday, 11, 0); },
         local_at(kMonday, 10, 0), unix_at(kMonday, 11, 0)},
        {"a meeting pushes it", [](Store& s) { s.day.meetingUntil = unix_at(kMonday, 11, 30); },
         local_at(kMonday, 10, 0), unix_at(kMonday, 11, 30)},
        {"an ended meeting does not", [](Store& s) { s.day.meetingUntil = unix_at(kMonday, 9, 0); },
         local_at(kMonday, 10, 0), start + 2550},
        {"paused", [](Store& s) { s.day.paused = true; }, local_at(kMonday, 10, 0), std::nullopt},
        {"before the start", [](Store&) {}, local_at(kMonday, 8, 59), std::nullopt},
        {"at the end", [](Store&) {}, local_at(kMonday, 17, 20), std::nullopt},
        {"a day off", [](Store&) {}, local_at(CivilDate{2025, 6, 22}, 10, 0), std::nullopt},
        {"no companion", [](Store& s) { s.settings.showIsland = s.settings.showPet = false; },
         local_at(kMonday, 10, 0), std::nullopt},
        {"only the edge peek",
         [](Store& s) {
             s.settings.showIsland = s.settings.showPet = false;
             s.settings.petPeek = true;
         },
         local_at(kMonday, 10, 0), start + 2550},
        {"only the pet",
         [](Store& s) {
             s.settings.showIsland = s.settings.petPeek = false;
             s.settings.showPet = true;
         },
         local_at(kMonday, 10, 0), start + 2550},
        {"normal nudge: two peeks used", [](Store& s) { s.day.peeks = 2; },
         local_at(kMonday, 10, 0), std::nullopt},
        {"persistent nudge: a third one left",
         [](Store& s) {
             s.settings.nudge = Nudge::persistent;
             s.day.peeks = 2;
         },
         local_at(kMonday, 10, 0), start + 2550},
        {"due exactly at the work end is none",
         [](Store& s) {
             s.settings.remindMode = RemindMode::interval;
             s.day.lastPeekAt = unix_at(kMonday, 16, 35);
         },
         local_at(kMonday, 16, 40), std::nullopt},
        {"one second before the work end is reported",
         [](Store& s) {
             s.settings.remindMode = RemindMode::interval;
             s.day.lastPeekAt = unix_at(kMonday, 16, 35) - 1;
         },
         local_at(kMonday, 16, 40), unix_at(kMonday, 17, 20) - 1},
        {"stored times at the ends of the range",
         [](Store& s) {
             s.day.lastPeekAt = INT64_MAX;
             drink(s, INT64_MIN, 1);
         },
         local_at(kMonday, 10, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        Store s = work_day_store();
        // Moving the end to 17:20 makes the day 500 minutes, and 85 % of it 425; it is set before
        // arrange runs, so a case could still change it.
        s.settings.workEndMin = 17 * 60 + 20;
        c.arrange(s);
        EXPECT_EQ(next_reminder_at(s, c.now), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace pluvo

/*
 * Tests the business date, whose day starts at 04:00 local time, and the daily roll-over built on
 * it: business_date is checked at the 04:00 edge, across a year end and across both
 * daylight-saving nights, roll_over_day is checked to archive the finished day into history and
 * reset it, and build_history to fill a run of dates from history and the current day. The helpers
 * at and d build LocalNow and CivilDate values, state_on builds an AppState dated to one day, and
 * TzGuard sets a time zone for one test and leaves UTC behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "engine/business_day.h"
#include "platform/sim/sim_clock.h"

namespace pluvo {
namespace {

// secs counts seconds since local midnight; at(date, 3, 59, 59) gives 14399, one second before the
// 04:00 edge at 14400. Only date and secs are set.
LocalNow at(CivilDate date, int h, int m, int s = 0) {
    LocalNow now;
    now.date = date;
    now.secs = static_cast<uint32_t>(h * 3600 + m * 60 + s);
    return now;
}

// Month and day are narrowed to uint8_t without any range check.
constexpr CivilDate d(int y, int m, int day) {
    return CivilDate{y, static_cast<uint8_t>(m), static_cast<uint8_t>(day)};
}

// 2026 is not a leap year, so any time before 04:00 on March 1 belongs to February 28, while
// 04:00:00 exactly already belongs to March 1.
TEST(BusinessDate, DayStartsAtFour) {
    struct Case {
        int h, m, s;
        CivilDate expected;
    } cases[] = {
        {0, 0, 0, d(2026, 2, 28)},   {1, 30, 0, d(2026, 2, 28)}, {3, 59, 59, d(2026, 2, 28)},
        {4, 0, 0, d(2026, 3, 1)},    {23, 59, 59, d(2026, 3, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(business_date(at(d(2026, 3, 1), c.h, c.m, c.s)), c.expected) << c.h << ":" << c.m << ":" << c.s;
    }
    // Across a year boundary.
    EXPECT_EQ(business_date(at(d(2027, 1, 1), 2, 0)), d(2026, 12, 31));
}

// setenv followed by tzset makes the C library's local-time conversions use the new zone at once.
// The destructor sets UTC rather than the zone that was there before.
class TzGuard {
public:
    explicit TzGuard(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TzGuard() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// secs follows the wall clock, so neither the skipped nor the repeated hour moves the 04:00 edge:
// the spring night up to 04:00 lasts three real hours and the autumn one five, e.g. 00:00 UTC on
// October 25 is 02:00 CEST (7200 s) and 7200 s later it is 03:00 CET (10800 s).
TEST(BusinessDate, DaylightSavingNights) {
    // Europe/Berlin: clocks go forward at 02:00 on 2026-03-29 and back at 03:00 on 2026-10-25.
    TzGuard tz("Europe/Berlin");
    struct Case {
        int64_t unix;
        CivilDate expected;
        uint32_t secs;
    } cases[] = {
        {1774746000, d(2026, 3, 28), 3 * 3600},           // 2026-03-29 03:00 CEST (01:00 UTC)
        {1774749599, d(2026, 3, 28), 3 * 3600 + 3599},    // 03:59:59 CEST
        {1774749600, d(2026, 3, 29), 4 * 3600},           // 04:00:00 CEST
        {1792886400, d(2026, 10, 24), 2 * 3600},          // 2026-10-25 02:00 CEST (00:00 UTC)
        {1792893600, d(2026, 10, 24), 3 * 3600},          // 03:00 CET, the second 02:00..03:00 hour done
        {1792897200, d(2026, 10, 25), 4 * 3600},          // 04:00 CET
    };
    for (const auto& c : cases) {
        const LocalNow now = local_from_unix(c.unix, 0);
        EXPECT_EQ(now.secs, c.secs) << c.unix;
        EXPECT_EQ(business_date(now), c.expected) << c.unix;
    }
}

// Only the day's date is set; everything else keeps its default.
AppState state_on(CivilDate date) {
    AppState state;
    state.store.day.date = date;
    return state;
}

// A store still on the default date is not archived when it rolls, but it still gets the new date,
// the goal from settings and an emptied day.
TEST(RollOver, FreshStoreGetsDateAndGoalWithoutHistory) {
    AppState state;  // never rolled: 2000-01-01
    state.store.settings.goalMl = 2200;
    state.store.day.entries.push_back(Entry{5, 300, DrinkKind::tea});
    roll_over_day(state, at(d(2026, 5, 4), 9, 0));
    EXPECT_TRUE(state.store.history.empty());
    EXPECT_EQ(state.store.day.date, d(2026, 5, 4));
    EXPECT_EQ(state.store.day.goalMl, 2200u);
    EXPECT_TRUE(state.store.day.entries.empty());
}

// 03:59:59 on May 5 still has the business date May 4, so nothing is reset.
TEST(RollOver, SameBusinessDateChangesNothing) {
    AppState state = state_on(d(2026, 5, 4));
    state.store.day.entries.push_back(Entry{5, 300, DrinkKind::water});
    state.store.day.peeks = 2;
    roll_over_day(state, at(d(2026, 5, 5), 3, 59, 59));
    EXPECT_EQ(state.store.day.entries.size(), 1u);
    EXPECT_EQ(state.store.day.peeks, 2);
}

// The archived row takes the day's own goal (1800), not the settings goal, and the intake 250 +
// 500 = 750; the new day equals a default Day except for the date and the settings goal of 2000.
TEST(RollOver, ArchivesTheFinishedDayAndResetsEveryField) {
    AppState state = state_on(d(2026, 5, 3));  // a Sunday
    Day& day = state.store.day;
    day.goalMl = 1800;
    day.entries = {{1, 250, DrinkKind::water}, {2, 500, DrinkKind::coffee}};
    day.awaySecs = 900;
    day.peeks = 3;
    day.lastPeekAt = 7;
    day.snoozeUntil = 8;
    day.meetingUntil = 9;
    day.paused = true;
    state.store.settings.goalMl = 2000;
    roll_over_day(state, at(d(2026, 5, 4), 4, 0));
    ASSERT_EQ(state.store.history.size(), 1u);
    EXPECT_EQ(state.store.history[0], (DaySummary{d(2026, 5, 3), 750, 1800, false}));
    Day expected;
    expected.date = d(2026, 5, 4);
    expected.goalMl = 2000;
    EXPECT_EQ(state.store.day, expected);
}

// The two entries sum to 8,000,000,000, above the uint32_t maximum; the archived intake stops at
// 4,294,967,295 instead of wrapping to 3,705,032,704.
TEST(RollOver, HugeEntriesNeverWrapTheArchivedIntake) {
    AppState state = state_on(d(2026, 5, 4));
    state.store.day.entries = {{1, 4'000'000'000u, DrinkKind::water}, {2, 4'000'000'000u, DrinkKind::water}};
    roll_over_day(state, at(d(2026, 5, 5), 12, 0));
    EXPECT_EQ(state.store.history.back().intakeMl, 4'294'967'295u);
}

// The first roll archives May 5 with 300 ml. The second archives May 4 again: the old May 4 row
// (1200 ml) is removed and one row with 1200 + 400 = 1600 ml is added at the end, so the order
// becomes 3, 2, 5, 4.
TEST(RollOver, ClockBackToAnArchivedDateKeepsBothDaysDrinks) {
    AppState state = state_on(d(2026, 5, 5));
    state.store.history = {{d(2026, 5, 3), 100, 1500, true}, {d(2026, 5, 4), 1200, 1500, true},
                           {d(2026, 5, 2), 50, 1500, false}};
    state.store.day.entries = {{1, 300, DrinkKind::water}};
    // The clock went back to the 4th, then forward again: the 4th is archived a second time.
    roll_over_day(state, at(d(2026, 5, 4), 10, 0));
    state.store.day.entries = {{2, 400, DrinkKind::water}};
    roll_over_day(state, at(d(2026, 5, 5), 10, 0));
    const auto& h = state.store.history;
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0].date, d(2026, 5, 3));
    EXPECT_EQ(h[1].date, d(2026, 5, 2));
    EXPECT_EQ(h[2], (DaySummary{d(2026, 5, 5), 300, 1500, true}));
    EXPECT_EQ(h[3].date, d(2026, 5, 4));
    EXPECT_EQ(h[3].intakeMl, 1600u);
}

// 400 rows with intakes 0 to 399; the roll adds a 401st for May 5 and the oldest row, intake 0, is
// dropped.
TEST(RollOver, HistoryKeepsTheNewestFourHundredRows) {
    AppState state = state_on(d(2026, 5, 5));
    for (int i = 0; i < 400; ++i) {
        state.store.history.push_back(DaySummary{add_days(d(2025, 1, 1), i), static_cast<uint32_t>(i), 1500, true});
    }
    roll_over_day(state, at(d(2026, 5, 6), 8, 0));
    ASSERT_EQ(state.store.history.size(), 400u);
    EXPECT_EQ(state.store.history.front().intakeMl, 1u);
    EXPECT_EQ(state.store.history.back().date, d(2026, 5, 5));
}

// May 5 has two rows and the later one (1000 ml, goal 1400) is used. Dates with no row get intake
// 0 and the settings goal 1700, and today's row is built from the current day: 200 ml against its
// goal of 1600. A count of 7 gives today and the six days before it, oldest first.
TEST(History, FillsMissingDaysAndTakesTheNewestRowOfADate) {
    AppState state = state_on(d(2026, 5, 7));  // a Thursday
    state.store.settings.goalMl = 1700;
    state.store.day.goalMl = 1600;
    state.store.day.entries = {{1, 200, DrinkKind::water}};
    state.store.history = {{d(2026, 5, 5), 900, 1500, true}, {d(2026, 5, 5), 1000, 1400, false}};

    auto one = build_history(d(2026, 5, 7), state, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], (DaySummary{d(2026, 5, 7), 200, 1600, true}));

    auto week = build_history(d(2026, 5, 7), state, 7);
    ASSERT_EQ(week.size(), 7u);
    EXPECT_EQ(week[0], (DaySummary{d(2026, 5, 1), 0, 1700, true}));   // Friday
    EXPECT_EQ(week[1], (DaySummary{d(2026, 5, 2), 0, 1700, false}));  // Saturday
    EXPECT_EQ(week[4], (DaySummary{d(2026, 5, 5), 1000, 1400, false}));
    EXPECT_EQ(week[6].date, d(2026, 5, 7));
}

}  // namespace
}  // namespace pluvo

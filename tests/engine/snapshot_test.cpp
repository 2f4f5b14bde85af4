/*
 * These tests check how build_snapshot turns an AppState and a local time into the snapshot every
 * page reads, and how write_snapshot turns it into JSON text. The rounding helpers and
 * count_streaks are tested on their own and then through the snapshot. save_and_publish is tested
 * for saving the store only when it changes and for sending a pluvo:state event only when the
 * snapshot changes, both measured on the written text. It also retries a failed write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/snapshot.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::kMonday;
using testing::local_at;
using testing::unix_at;

AppState monday_state() {
    // The state starts from the shared work_day_store.
    AppState st;
    st.store = testing::work_day_store();
    return st;
}

// A day has no cap on its entries; the snapshot carries the latest few and the count, so what
// every page reads does not grow with the day.
TEST(Snapshot, CarriesTheLatestEntriesAndTheCountOfAll) {
    // Covers an empty day, one entry, exactly the cap, one over the cap, and a very large day;
    // eight entries share each timestamp.
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, kSnapshotEntries, kSnapshotEntries + 1,
                                std::size_t{100000}}) {
        SCOPED_TRACE(n);
        AppState st = monday_state();
        for (std::size_t i = 0; i < n; ++i) {
            st.store.day.entries.push_back({unix_at(kMonday, 6, 0) + static_cast<int64_t>(i / 8), 10, DrinkKind::tea});
        }
        const auto snap = build_snapshot(st, local_at(kMonday, 23, 0), false);
        EXPECT_EQ(snap.entryCount, n);
        // Intake still sums every entry, not only the ones carried.
        EXPECT_EQ(snap.intakeMl, n * 10);
        // The snapshot keeps the tail of the day, oldest first, checked at both ends against the
        // stored entries.
        ASSERT_EQ(snap.entries.size(), std::min(n, kSnapshotEntries));
        if (n > 0) {
            EXPECT_EQ(snap.entries.back(), st.store.day.entries.back());
            EXPECT_EQ(snap.entries.front(), st.store.day.entries[n - snap.entries.size()]);
            EXPECT_EQ(snap.lastSipAt, st.store.day.entries.back().at);
        }
        // The written text stays under 6000 bytes even with 100000 entries.
        EXPECT_LT(write_snapshot(snap).size(), 6000u);
    }
}

TEST(Snapshot, GoldenText) {
    AppState st = monday_state();
    st.store.day.entries = {{unix_at(kMonday, 9, 30), 250, DrinkKind::water},
                            {unix_at(kMonday, 11, 0), 300, DrinkKind::tea}};
    // History holds only the 13th and the 15th; the other days of the week appear with zero
    // intake, the 2000 ml goal and the workDay flag of their weekday.
    st.store.history = {{CivilDate{2025, 6, 13}, 1600, 2000, true},
                        {CivilDate{2025, 6, 15}, 0, 2000, false}};
    st.newsAt = "island";

    // progress is 550 of 2000, or 0.275, and shortfall is the expected 1180 minus the 550 drunk,
    // or 630.
    const std::string expected =
        R"({"date":"2025-06-16","intakeMl":550,"goalMl":2000,"expectedMl":1180,"shortfallMl":630,)"
        R"("progress":0.275,"thirst":0.9,"mood":"thirsty","quiet":null,"inWorkHours":true,"peeks":0,)"
        R"("snoozeUntil":null,"meetingUntil":null,"paused":false,"lastSipAt":1750071600,)"
        R"("entries":[{"at":1750066200,"ml":250,"kind":"water"},{"at":1750071600,"ml":300,"kind":"tea"}],)"
        R"("entryCount":2,"week":[{"date":"2025-06-10","intakeMl":0,"goalMl":2000,"workDay":true},)"
        R"({"date":"2025-06-11","intakeMl":0,"goalMl":2000,"workDay":true},)"
        R"({"date":"2025-06-12","intakeMl":0,"goalMl":2000,"workDay":true},)"
        R"({"date":"2025-06-13","intakeMl":1600,"goalMl":2000,"workDay":true},)"
        R"({"date":"2025-06-14","intakeMl":0,"goalMl":2000,"workDay":false},)"
        R"({"date":"2025-06-15","intakeMl":0,"goalMl":2000,"workDay":false},)"
        R"({"date":"2025-06-16","intakeMl":550,"goalMl":2000,"workDay":true}],)"
        R"("streak":1,"bestStreak":1,"goalDays":0,"nextReminderAt":1750074000,)"
        R"("settings":{"goalMl":2000,"unit":"ml","workStartMin":540,"workEndMin":1020,)"
        R"("workDays":[true,true,true,true,true,false,false],"glasses":[150,250,500],"nudge":"normal",)"
        R"("sounds":false,"showIsland":true,"islandSide":"top","seenVersion":"","pauseInCalls":true,)"
        R"("pauseInFullscreen":true,"hideFromCapture":false,"launchAtLogin":true,"onboarded":false,)"
        R"("remindMode":"smart","intervalMin":45,"showPet":true,"petPeek":false,"petSide":"right",)"
        R"("petSpot":0.62,"petHandle":true,"quickMl":150,"petEnergy":"calm","petName":"Pluvo",)"
        R"("skin":"classic","hat":"none","hotkey":true,"shortcut":"Control+Alt+KeyW"},)"
        R"("layout":{"platform":"linux","hasNotch":false,"notchW":0.0,"notchH":0.0,"shoulder":10.0,)"
        R"("gap":0.0,"side":"top","collapsed":{"w":196.0,"h":34.0},"peek":{"w":440.0,"h":90.0},)"
        R"("expanded":{"w":460.0,"h":182.0}},"packaged":true,"newsAt":"island"})";
    // The last argument true is what appears as "packaged":true.
    EXPECT_EQ(write_snapshot(build_snapshot(st, local_at(kMonday, 13, 0), true)), expected);
}

TEST(Snapshot, Rounding) {
    struct Ml {
        double in;
        uint32_t expected;
        int32_t shortfall;
    };
    // Millilitres round to the nearest 10, with halves rounding away from zero: 4.99 gives 0 and 5
    // gives 10. expected clamps to the range from 0 to the uint32 maximum; shortfall keeps its
    // sign and clamps to the int32 range; NaN reads as 0 for both.
    for (const auto& c : std::vector<Ml>{
             {1176.47, 1180, 1180},
             {4.99, 0, 0},
             {5, 10, 10},
             {-1176.47, 0, -1180},
             {-5, 0, -10},
             {-4.99, 0, 0},
             {1e12, std::numeric_limits<uint32_t>::max(), std::numeric_limits<int32_t>::max()},
             {-1e12, 0, std::numeric_limits<int32_t>::min()},
             {std::nan(""), 0, 0}}) {
        EXPECT_EQ(rounded_expected_ml(c.in), c.expected) << c.in;
        EXPECT_EQ(rounded_shortfall_ml(c.in), c.shortfall) << c.in;
    }
    struct Thirst {
        double in, out;
    };
    for (const auto& c : std::vector<Thirst>{
             {0.5249, 0.5}, {0.525, 0.55}, {0, 0}, {1, 1}, {0.974, 0.95}, {0.975, 1}}) {
        EXPECT_DOUBLE_EQ(rounded_thirst(c.in), c.out) << c.in;
    }

    // Through the snapshot: 415 ml behind in the active hours is thirst 0.525, shown as 0.55.
    AppState st = monday_state();
    st.store.day.entries = {{unix_at(kMonday, 9, 0), 1585, DrinkKind::water}};
    const auto snap = build_snapshot(st, local_at(kMonday, 15, 48), false);
    // The 415 ml shortfall rounds to 420.
    EXPECT_EQ(snap.shortfallMl, 420);
    EXPECT_EQ(snap.thirst, 0.55);
    // The rounded thirst is also what the text carries.
    EXPECT_NE(write_snapshot(snap).find(R"("thirst":0.55,)"), std::string::npos);
}

TEST(Snapshot, StreakTable) {
    // Rows oldest to newest; "R" reached (1500 of 2000), "m" missed work day, "o" missed day off,
    // "G" goal met (2000 of 2000).
    struct Case {
        const char* rows;
        uint32_t today_ml;
        uint32_t streak, best, goal_days;
    };
    // Rows fall on consecutive days starting 30 days before kMonday. A day off neither extends nor
    // breaks a streak (RoR gives 2); a missed work day breaks it (RmR gives 1). Today adds to the
    // streak once it reaches 1500 ("m" with 1500 today gives 1), but does not break it while below
    // (R with 1499 today stays 1). Goal days count G rows plus today at 2000, so GmGGoo with 2000
    // today gives 4.
    const std::vector<Case> cases = {
        {"", 0, 0, 0, 0},        {"RoR", 0, 2, 2, 0},       {"RmR", 0, 1, 1, 0},
        {"m", 1500, 1, 1, 0},    {"RRm", 0, 0, 2, 0},       {"RRmR", 2000, 2, 2, 1},
        {"GGoG", 1499, 3, 3, 3}, {"GmGGoo", 2000, 3, 3, 4}, {"ooo", 0, 0, 0, 0},
        {"R", 1499, 1, 1, 0},
    };
    for (const auto& c : cases) {
        Store s;
        s.day.goalMl = 2000;
        s.day.date = kMonday;
        int i = 0;
        for (const char* p = c.rows; *p != 0; ++p, ++i) {
            const CivilDate d = add_days(kMonday, -30 + i);
            if (*p == 'R') s.history.push_back({d, 1500, 2000, true});
            if (*p == 'G') s.history.push_back({d, 2000, 2000, true});
            if (*p == 'm') s.history.push_back({d, 1499, 2000, true});
            if (*p == 'o') s.history.push_back({d, 0, 2000, false});
        }
        // An empty today is left with no entries at all rather than a 0 ml entry.
        if (c.today_ml > 0)
            s.day.entries.push_back({unix_at(kMonday, 10, 0), c.today_ml, DrinkKind::water});
        const auto got = count_streaks(s);
        EXPECT_EQ(got.streak, c.streak) << c.rows << " today " << c.today_ml;
        EXPECT_EQ(got.bestStreak, c.best) << c.rows << " today " << c.today_ml;
        EXPECT_EQ(got.goalDays, c.goal_days) << c.rows << " today " << c.today_ml;
    }
}

TEST(Snapshot, ZeroGoalCountsEveryDrink) {
    AppState st = monday_state();
    st.store.day.goalMl = 0;
    st.store.day.entries = {{unix_at(kMonday, 10, 0), 30, DrinkKind::water}};
    const auto snap = build_snapshot(st, local_at(kMonday, 10, 30), false);
    // A zero goal reads as 1 ml, so any drink makes progress 30, counts as a goal day and starts a
    // streak.
    EXPECT_EQ(snap.goalMl, 1u);
    EXPECT_DOUBLE_EQ(snap.progress, 30.0);
    EXPECT_EQ(snap.goalDays, 1u);
    EXPECT_EQ(snap.streak, 1u);
}

TEST(Snapshot, ProgressIsNotCapped) {
    AppState st = monday_state();
    st.store.day.entries = {{unix_at(kMonday, 10, 0), 3000, DrinkKind::water}};
    // 3000 of 2000 ml gives progress 1.5; nothing caps it at 1.
    EXPECT_DOUBLE_EQ(build_snapshot(st, local_at(kMonday, 11, 0), false).progress, 1.5);
}

TEST(Snapshot, EmptyDay) {
    AppState st = monday_state();
    const auto snap = build_snapshot(st, local_at(kMonday, 11, 0), false);
    EXPECT_EQ(snap.streak, 0u);
    EXPECT_EQ(snap.bestStreak, 0u);
    EXPECT_EQ(snap.goalDays, 0u);
    EXPECT_EQ(snap.lastSipAt, std::nullopt);
    // The week still holds seven days when history is empty.
    EXPECT_EQ(snap.week.size(), 7u);
}

TEST(Snapshot, EndedDeadlinesReadAsNull) {
    AppState st = monday_state();
    const LocalNow now = local_at(kMonday, 11, 0);
    st.store.day.snoozeUntil = now.unix - 1;
    st.store.day.meetingUntil = now.unix + 600;
    const auto snap = build_snapshot(st, now, false);
    // A deadline already past reads as null, while a future meeting is carried and makes the quiet
    // reason meeting.
    EXPECT_EQ(snap.snoozeUntil, std::nullopt);
    EXPECT_EQ(snap.meetingUntil, now.unix + 600);
    EXPECT_EQ(st.store.day.snoozeUntil, now.unix - 1) << "the Day keeps the old time";
    EXPECT_EQ(snap.quiet, Quiet::meeting);
}

// The commit publishes what the pages would see change, and only that.
TEST(Snapshot, PublishedOnlyWhenItChanges) {
    testing::SimApp sim;
    sim.clock.set_unix(unix_at(kMonday, 10, 0));
    sim.start_day();
    sim.app->packaged = true;
    {
        auto guard = lock_state(*sim.app);
        save_and_publish(*sim.app, sim.state());
        save_and_publish(*sim.app, sim.state());
    }
    auto events = sim.take_events("pluvo:state");
    // The second, identical commit sends no event and writes no file.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].payload.find(R"("packaged":true,)"), std::string::npos);
    EXPECT_EQ(sim.writes.size(), 1u);

    // A runtime-only change that alters the mood: an event, no file write.
    {
        auto guard = lock_state(*sim.app);
        // Readings are runtime state: changing them alters the snapshot text but not the saved
        // record.
        sim.state().readings.idleSecs = 600;
        save_and_publish(*sim.app, sim.state());
    }
    events = sim.take_events("pluvo:state");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].payload.find(R"("mood":"sleepy")"), std::string::npos);
    EXPECT_NE(events[0].payload.find(R"("quiet":"away")"), std::string::npos);
    // The file count is unchanged, so the store is not written again.
    EXPECT_EQ(sim.writes.size(), 1u);
}

// Unchanged records are not written out again, yet every change that alters the text counts,
// down to the sign of a zero.
TEST(Snapshot, EveryChangeOfTheTextIsSavedAndPublished) {
    testing::SimApp sim;
    sim.clock.set_unix(unix_at(kMonday, 10, 0));
    sim.start_day();
    sim.store().settings.petSpot = 0.0;
    auto commit = [&] {
        auto guard = lock_state(*sim.app);
        save_and_publish(*sim.app, sim.state());
    };
    commit();
    commit();
    ASSERT_EQ(sim.writes.size(), 1u);
    ASSERT_EQ(sim.take_events("pluvo:state").size(), 1u);

    // 0.0 and -0.0 compare equal as doubles but write as different text, so this counts as a
    // change and is saved.
    sim.store().settings.petSpot = -0.0;
    commit();
    ASSERT_EQ(sim.writes.size(), 2u);
    EXPECT_NE(sim.writes.back().find(R"("petSpot":-0.0,)"), std::string::npos);
    EXPECT_EQ(sim.take_events("pluvo:state").size(), 1u);

    // A failed write is tried again by the next commit even when nothing changed since.
    sim.store().day.entries.push_back({unix_at(kMonday, 10, 0), 200, DrinkKind::water});
    sim.fail_writes = true;
    commit();
    sim.fail_writes = false;
    commit();
    // sim.writes records the failed attempt as well as the retry, which carries the same text; the
    // third commit finds the saved text current and writes nothing.
    ASSERT_EQ(sim.writes.size(), 4u);
    EXPECT_EQ(sim.writes[2], sim.writes[3]);
    commit();
    EXPECT_EQ(sim.writes.size(), 4u);
}

}  // namespace
}  // namespace pluvo

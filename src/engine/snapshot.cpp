/*
 * Builds the StateSnapshot that pages render from, out of AppState and one clock reading. The
 * derived state supplies expected volume, shortfall, thirst and mood, which are rounded here.
 * Today's entries are capped to the latest ones, and streaks come from the history plus today.
 * same_snapshot decides whether two snapshots would write the same JSON, and write_snapshot writes
 * the keys in a fixed order.
 */
#include "engine/snapshot.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/business_day.h"
#include "model/saturate.h"
#include "model/store_json.h"

namespace pluvo {

namespace {

// A goal of 0 is treated as 1, so divisions never divide by zero and a zero goal still needs some
// intake to count as reached.
double goal1(uint32_t goalMl) {
    return static_cast<double>(std::max<uint32_t>(goalMl, 1));
}

// For a 2000 ml goal, 1500 ml is reached and 1490 ml is not.
bool reached(uint64_t intake, uint32_t goalMl) {
    return static_cast<double>(intake) >= 0.75 * goal1(goalMl);
}
// Needs the whole goal, compared in integers rather than doubles.
bool goal_day(uint64_t intake, uint32_t goalMl) {
    return intake >= std::max<uint32_t>(goalMl, 1);
}

// To the nearest multiple of 10, halves away from zero.
double round_to_ten(double v) {
    return std::round(v / 10.0) * 10.0;
}

// A deadline is kept only while it is strictly later than now; one equal to now is dropped.
std::optional<int64_t> while_later(const std::optional<int64_t>& t, int64_t now) {
    if (t && *t > now) return t;
    return std::nullopt;
}

void write_size(JsonWriter& w, const IslandSize& size) {
    w.begin_object();
    w.key("w").value(size.w);
    w.key("h").value(size.h);
    w.end_object();
}

}  // namespace

uint32_t rounded_expected_ml(double expected) {
    return saturate_cast<uint32_t>(round_to_ten(expected));
}
int32_t rounded_shortfall_ml(double shortfall) {
    return saturate_cast<int32_t>(round_to_ten(shortfall));
}
double rounded_thirst(double thirst) {
    return std::round(thirst * 20.0) / 20.0;
}

StreakCounts count_streaks(const Store& store) {
    const auto& history = store.history;
    const Day& day = store.day;
    const uint64_t intake = day_intake(day);
    StreakCounts c;

    // Today adds 1 when reached. The history is then walked from newest to oldest: a reached day
    // adds 1, and a missed work day ends the count. A missed day off is skipped and adds nothing.
    // Example: today reached, then reached, missed weekend, reached, missed work day gives 3.
    c.streak = reached(intake, day.goalMl) ? 1 : 0;
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        if (reached(it->intakeMl, it->goalMl)) {
            ++c.streak;
        } else if (it->workDay) {
            break;
        }
    }

    uint32_t run = 0;
    // Walks oldest to newest. The run grows on reached days and resets only on a missed work day,
    // and the best is taken after each growth.
    auto walk = [&](uint64_t row_intake, uint32_t row_goal, bool work_day) {
        if (reached(row_intake, row_goal)) {
            ++run;
            c.bestStreak = std::max(c.bestStreak, run);
        } else if (work_day) {
            run = 0;
        }
    };
    for (const auto& row : history) walk(row.intakeMl, row.goalMl, row.workDay);
    walk(intake, day.goalMl, false);  // today not reached yet never ends a run

    for (const auto& row : history) {
        if (goal_day(row.intakeMl, row.goalMl)) ++c.goalDays;
    }
    // Today counts as a goal day only when it has at least one entry and meets the whole goal.
    if (!day.entries.empty() && goal_day(intake, day.goalMl)) ++c.goalDays;
    return c;
}

std::vector<Entry> latest_entries(const Day& day, std::size_t count) {
    // Bounding n by the entry count keeps the iterator arithmetic inside the vector; an empty day
    // gives an empty result.
    const std::size_t n = std::min(count, day.entries.size());
    return {day.entries.end() - static_cast<std::ptrdiff_t>(n), day.entries.end()};
}

StateSnapshot build_snapshot(const AppState& state, const LocalNow& now, bool packaged) {
    const Store& store = state.store;
    const Day& day = store.day;
    // Derived once from the single `now`, so every time-based field agrees with the others.
    const DerivedState d =
        derive_state(store, state.drinkingUntil, state.celebratingUntil, now, state.readings);
    const uint64_t intake = day_intake(day);

    StateSnapshot s;
    s.date = day.date;
    s.intakeMl = intake;
    // Reported as at least 1, matching the divisor used for progress.
    s.goalMl = std::max<uint32_t>(day.goalMl, 1);
    s.expectedMl = rounded_expected_ml(d.expected);
    s.shortfallMl = rounded_shortfall_ml(d.shortfall);
    // Unrounded and unclamped: 2400 ml of a 2000 ml goal gives 1.2.
    s.progress = static_cast<double>(intake) / goal1(day.goalMl);
    s.thirst = rounded_thirst(d.thirst);
    s.mood = d.mood;
    s.quiet = d.quiet;
    s.inWorkHours = d.inWorkHours;
    s.peeks = day.peeks;
    s.snoozeUntil = while_later(day.snoozeUntil, now.unix);
    s.meetingUntil = while_later(day.meetingUntil, now.unix);
    s.paused = day.paused;
    if (!day.entries.empty()) s.lastSipAt = day.entries.back().at;
    s.entries = latest_entries(day, kSnapshotEntries);
    // Counts every entry of today, while `entries` holds at most kSnapshotEntries of them.
    s.entryCount = saturate_int<uint32_t>(day.entries.size());
    s.week = build_history(day.date, state, 7);
    const StreakCounts streaks = count_streaks(store);
    s.streak = streaks.streak;
    s.bestStreak = streaks.bestStreak;
    s.goalDays = streaks.goalDays;
    s.nextReminderAt = next_reminder_at(store, now);
    s.settings = store.settings;
    s.layout = state.layout;
    s.packaged = packaged;
    s.newsAt = state.newsAt;
    return s;
}

namespace {
// Compares the raw bits, so 0.0 and -0.0 differ even though == calls them equal.
bool same_bits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool same_bits(const IslandSize& a, const IslandSize& b) {
    return same_bits(a.w, b.w) && same_bits(a.h, b.h);
}
}  // namespace

bool same_snapshot(const StateSnapshot& a, const StateSnapshot& b) {
    // The defaulted equality catches every other difference. It compares doubles by value, so the
    // bit checks below separate values such as 0.0 and -0.0 in the listed double fields.
    if (!(a == b)) return false;
    const IslandLayout& la = a.layout;
    const IslandLayout& lb = b.layout;
    return same_bits(a.progress, b.progress) && same_bits(a.thirst, b.thirst) &&
           same_bits(a.settings.petSpot, b.settings.petSpot) && same_bits(la.notchW, lb.notchW) &&
           same_bits(la.notchH, lb.notchH) && same_bits(la.shoulder, lb.shoulder) &&
           same_bits(la.gap, lb.gap) && same_bits(la.collapsed, lb.collapsed) &&
           same_bits(la.peek, lb.peek) && same_bits(la.expanded, lb.expanded);
}

void write_island_layout(JsonWriter& w, const IslandLayout& layout) {
    w.begin_object();
    w.key("platform").value(layout.platform);
    w.key("hasNotch").value(layout.hasNotch);
    w.key("notchW").value(layout.notchW);
    w.key("notchH").value(layout.notchH);
    w.key("shoulder").value(layout.shoulder);
    w.key("gap").value(layout.gap);
    w.key("side");
    write_side(w, layout.side);
    w.key("collapsed");
    write_size(w, layout.collapsed);
    w.key("peek");
    write_size(w, layout.peek);
    w.key("expanded");
    write_size(w, layout.expanded);
    w.end_object();
}

void write_news_at(JsonWriter& w, const std::optional<std::string>& newsAt) {
    w.value(newsAt);
}

void write_snapshot(JsonWriter& w, const StateSnapshot& s) {
    // Keys follow the struct's field order.
    w.begin_object();
    w.key("date");
    write_date(w, s.date);
    w.key("intakeMl").value(s.intakeMl);
    w.key("goalMl").value(s.goalMl);
    w.key("expectedMl").value(s.expectedMl);
    w.key("shortfallMl").value(s.shortfallMl);
    w.key("progress").value(s.progress);
    w.key("thirst").value(s.thirst);
    w.key("mood").value(mood_name(s.mood));
    w.key("quiet");
    // An absent quiet is written as JSON null, not omitted.
    if (s.quiet) {
        w.value(quiet_name(*s.quiet));
    } else {
        w.null();
    }
    w.key("inWorkHours").value(s.inWorkHours);
    w.key("peeks").value(s.peeks);
    w.key("snoozeUntil").value(s.snoozeUntil);
    w.key("meetingUntil").value(s.meetingUntil);
    w.key("paused").value(s.paused);
    w.key("lastSipAt").value(s.lastSipAt);
    w.key("entries").begin_array();
    for (const auto& e : s.entries) write_entry(w, e);
    w.end_array();
    w.key("entryCount").value(s.entryCount);
    w.key("week");
    write_history(w, s.week);
    w.key("streak").value(s.streak);
    w.key("bestStreak").value(s.bestStreak);
    w.key("goalDays").value(s.goalDays);
    w.key("nextReminderAt").value(s.nextReminderAt);
    w.key("settings");
    write_settings(w, s.settings);
    w.key("layout");
    write_island_layout(w, s.layout);
    w.key("packaged").value(s.packaged);
    w.key("newsAt");
    write_news_at(w, s.newsAt);
    w.end_object();
}

std::string write_snapshot(const StateSnapshot& snapshot) {
    JsonWriter w;
    // Writes into a fresh writer and returns its text.
    write_snapshot(w, snapshot);
    return w.take();
}

}  // namespace pluvo

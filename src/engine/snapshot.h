#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/derived_state.h"
#include "model/json_writer.h"
#include "model/records.h"

namespace pluvo {

// How many of today's latest entries the snapshot carries. A day has no cap on its entries,
// and every page re-reads every snapshot: what it carries must not grow with the day. The
// pages ask for more with the command get_entries.
inline constexpr std::size_t kSnapshotEntries = 50;

// The derived view every page renders from; 26 keys in this order.
struct StateSnapshot {
    CivilDate date;
    uint64_t intakeMl = 0;
    uint32_t goalMl = 1;
    uint32_t expectedMl = 0;
    int32_t shortfallMl = 0;
    double progress = 0;
    double thirst = 0;
    Mood mood = Mood::idle;
    std::optional<Quiet> quiet;
    bool inWorkHours = false;
    uint8_t peeks = 0;
    std::optional<int64_t> snoozeUntil;
    std::optional<int64_t> meetingUntil;
    bool paused = false;
    std::optional<int64_t> lastSipAt;
    std::vector<Entry> entries;  // the latest kSnapshotEntries of today's, oldest first
    uint32_t entryCount = 0;     // all of today's
    std::vector<DaySummary> week;
    uint32_t streak = 0;
    uint32_t bestStreak = 0;
    uint32_t goalDays = 0;
    std::optional<int64_t> nextReminderAt;
    Settings settings;
    IslandLayout layout;
    bool packaged = false;
    std::optional<std::string> newsAt;

    friend bool operator==(const StateSnapshot&, const StateSnapshot&) = default;
};

// True when both write the same JSON text (numbers compared to the bit, so 0.0 and -0.0
// differ); cheaper than writing them.
bool same_snapshot(const StateSnapshot& a, const StateSnapshot& b);

struct StreakCounts {
    uint32_t streak = 0;  // reached days up to today; a day off without a drink does not break it
    uint32_t bestStreak = 0;  // the longest such run, today included
    uint32_t goalDays = 0;    // days that met the whole goal
};

// The snapshot's rounding: volumes to the nearest 10 ml (halves away from zero, then held
// inside the field's range; not-a-number gives 0), thirst to the nearest 0.05.
uint32_t rounded_expected_ml(double expected);
int32_t rounded_shortfall_ml(double shortfall);
double rounded_thirst(double thirst);

// Streaks over the history and today. A day is reached at 75 % of its goal.
StreakCounts count_streaks(const Store& store);

// Uses the one clock reading `now` and the readings stored in `state`; changes nothing.
// The caller holds the state lock.
StateSnapshot build_snapshot(const AppState& state, const LocalNow& now, bool packaged);

// The latest `count` of today's entries (all when there are fewer), oldest first.
std::vector<Entry> latest_entries(const Day& day, std::size_t count);

std::string write_snapshot(const StateSnapshot& snapshot);
void write_snapshot(JsonWriter& w, const StateSnapshot& snapshot);
void write_island_layout(JsonWriter& w, const IslandLayout& layout);
void write_news_at(JsonWriter& w, const std::optional<std::string>& newsAt);

}  // namespace pluvo

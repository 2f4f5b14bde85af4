/*
 * Turns the store, the settings, the local clock and the sensor readings into the values the
 * engine and the pages act on: enum names, the work-hours test, the time since the last drink, the
 * mood and quiet reason, and the forecast of the next reminder. derive_state and next_reminder_at
 * share one model of the day: the goal is spread evenly over 85 % of the active hours, pushed
 * later by the time spent away. Nothing here changes the store.
 */
#include "engine/derived_state.h"

#include <algorithm>
#include <cmath>

#include "engine/time_math.h"
#include "model/saturate.h"

namespace pluvo {

const char* mood_name(Mood m) {
    switch (m) {
        case Mood::idle:
            return "idle";
        case Mood::thirsty:
            return "thirsty";
        case Mood::drinking:
            return "drinking";
        case Mood::happy:
            return "happy";
        case Mood::sleepy:
            return "sleepy";
        case Mood::celebrating:
            return "celebrating";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "idle";
}

const char* quiet_name(Quiet q) {
    switch (q) {
        case Quiet::snoozed:
            return "snoozed";
        case Quiet::meeting:
            return "meeting";
        case Quiet::paused:
            return "paused";
        case Quiet::fullscreen:
            return "fullscreen";
        case Quiet::call:
            return "call";
        case Quiet::away:
            return "away";
        case Quiet::locked:
            return "locked";
        case Quiet::offhours:
            return "offhours";
    }
    return "offhours";
}

// Half open: from 540 to 1020 (9:00 to 17:00), 16:59 is inside and 17:00 is not; a start not below
// the end matches no minute.
bool in_work_hours(const Settings& settings, const LocalNow& now) {
    const uint32_t minute = now.minute_of_day();
    return settings.workDays[now.weekday()] && settings.workStartMin <= minute &&
           minute < settings.workEndMin;
}

int64_t since_last_sip(const Store& store, const LocalNow& now) {
    int64_t base;
    if (!store.day.entries.empty()) {
        base = store.day.entries.back().at;
    } else {
        // Today's work start on the local clock; after it, a day without drinks counts from there.
        const int64_t into_day =
            (static_cast<int64_t>(now.minute_of_day()) - store.settings.workStartMin) * 60 +
            static_cast<int64_t>(now.secs % 60);
        // At 10:15:30 with a 540 start, into_day is 75 * 60 + 30 = 4530, so base is 9:00:00.
        // Before the start, base lies ahead and the max below gives 0, as it does for a drink
        // stamped after now.
        base = sat_sub(now.unix, into_day);
    }
    return std::max<int64_t>(sat_sub(now.unix, base), 0);
}

DerivedState derive_state(const Store& store, int64_t drinkingUntil, int64_t celebratingUntil,
                          const LocalNow& now, const Readings& readings) {
    const Settings& st = store.settings;
    const Day& day = store.day;
    const uint32_t minute = now.minute_of_day();
    const uint32_t hour = now.hour();
    const bool work_day = st.workDays[now.weekday()];
    const uint32_t start = st.workStartMin;
    const uint32_t end = st.workEndMin;
    const uint64_t total = day_intake(day);  // one pass over a day that may be long
    const auto intake = static_cast<double>(total);

    DerivedState d;
    d.inWorkHours = work_day && start <= minute && minute < end;

    if (work_day && minute >= start && end > start) {
        // The whole goal is due once 85 % of the active hours, less the time away, have passed.
        const double elapsed = static_cast<double>(std::min(minute, end)) -
                               static_cast<double>(start) -
                               static_cast<double>(day.awaySecs) / 60.0;
        const double span = static_cast<double>(end - start) * 0.85;
        // From 9:00 to 17:00 the span is 480 * 0.85 = 408 minutes; at 12:00 after 30 minutes away,
        // elapsed is 150, so a 2000 ml goal expects about 735 ml. Past the end, elapsed stays at
        // the whole window less the away time.
        d.expected = static_cast<double>(day.goalMl) * std::min(std::max(elapsed, 0.0) / span, 1.0);
    }
    d.shortfall = d.expected - intake;
    // Linear from 0 at 100 ml behind to 1 at 700 ml behind: 400 ml behind gives 0.5.
    d.thirst = d.inWorkHours ? std::min(std::max((d.shortfall - 100.0) / 600.0, 0.0), 1.0) : 0.0;

    const uint64_t goal1 = std::max<uint32_t>(day.goalMl, 1);
    const bool away = readings.idleSecs > kAwayIdleSecs;
    // First match wins: the timed celebrate and drink moods, then sleep by local hour, away or
    // lock; only then the intake moods, thirsty at 250 ml behind and 30 minutes without a drink,
    // happy when the goal is met or a drink is under 20 minutes old.
    if (now.unix < celebratingUntil) {
        d.mood = Mood::celebrating;
    } else if (now.unix < drinkingUntil) {
        d.mood = Mood::drinking;
    } else if (hour < 7 || hour >= 22 || away || readings.locked) {
        d.mood = Mood::sleepy;
    } else {
        const int64_t since = since_last_sip(store, now);
        if (d.inWorkHours && d.shortfall >= 250.0 && since >= 1800) {
            d.mood = Mood::thirsty;
        } else if (total >= goal1 || (!day.entries.empty() && since <= 1200)) {
            d.mood = Mood::happy;
        } else {
            d.mood = Mood::idle;
        }
    }

    // First match wins; quiet stays empty when nothing applies, and call and fullscreen count only
    // when their settings ask.
    if (!d.inWorkHours) {
        d.quiet = Quiet::offhours;
    } else if (day.paused) {
        d.quiet = Quiet::paused;
    } else if (day.meetingUntil && now.unix < *day.meetingUntil) {
        d.quiet = Quiet::meeting;
    } else if (day.snoozeUntil && now.unix < *day.snoozeUntil) {
        d.quiet = Quiet::snoozed;
    } else if (readings.locked) {
        d.quiet = Quiet::locked;
    } else if (away) {
        d.quiet = Quiet::away;
    } else if (st.pauseInCalls && readings.inCall) {
        d.quiet = Quiet::call;
    } else if (readings.fullscreen && st.pauseInFullscreen) {
        d.quiet = Quiet::fullscreen;
    }
    return d;
}

std::optional<int64_t> next_reminder_at(const Store& store, const LocalNow& now) {
    const Settings& st = store.settings;
    const Day& day = store.day;
    const int64_t minute = now.minute_of_day();
    const int64_t start = st.workStartMin;
    const int64_t end = st.workEndMin;

    const bool companion = st.showIsland || st.showPet || st.petPeek;
    // No forecast when paused, with no island, pet or pet peek on, outside a work day's active
    // hours, or once the peeks are past the nudge allowance.
    if (day.paused || !companion || !st.workDays[now.weekday()] || minute < start ||
        minute >= end || day.peeks > nudge_allowance(st.nudge)) {
        return std::nullopt;
    }

    const int64_t minute_start = now.unix - static_cast<int64_t>(now.secs % 60);
    const int64_t base =
        day.entries.empty() ? minute_start - (minute - start) * 60 : day.entries.back().at;

    int64_t t;
    int64_t gap;
    if (st.remindMode == RemindMode::interval) {
        gap = static_cast<int64_t>(st.intervalMin) * 60;
        t = sat_add(base, gap);
    } else {
        const double span = static_cast<double>(end - start) * 0.85;
        const double target = static_cast<double>(day_intake(day)) + 200.0;
        // Once intake + 200 ml exceeds the goal, expected can never run that far ahead, so there
        // is nothing to forecast.
        if (span <= 0 || target > static_cast<double>(day.goalMl)) return std::nullopt;
        const double goal1 = static_cast<double>(std::max<uint32_t>(day.goalMl, 1));
        // The moment `expected` reaches intake + 200.
        const double offset =
            (static_cast<double>(day.awaySecs) / 60.0 + static_cast<double>(start) +
             span * target / goal1 - static_cast<double>(minute)) *
            60.0;
        // Solves goal * (m - start - away / 60) / span = target for the minute m: from 9:00 to
        // 17:00 with a 2000 ml goal, 500 ml drunk and no time away, m = 540 + 408 * 700 / 2000 =
        // 682.8, so at 10:00 the offset is 82.8 * 60 = 4968 s.
        const int64_t reach = sat_add(minute_start, saturate_cast<int64_t>(offset));
        gap = 1500;
        // Never sooner than 40 minutes after the last drink or work start; gap is the least
        // spacing after a previous peek.
        t = std::max(sat_add(base, 2400), reach);
    }
    if (day.lastPeekAt) t = std::max(t, sat_add(*day.lastPeekAt, gap));
    for (const auto& until : {day.snoozeUntil, day.meetingUntil}) {
        if (until && *until > now.unix) t = std::max(t, *until);
    }
    const int64_t work_end = minute_start + (end - minute) * 60;
    if (t < work_end) return t;
    return std::nullopt;
}

}  // namespace pluvo

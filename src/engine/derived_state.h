#pragma once

#include <cstdint>
#include <optional>

#include "engine/app_state.h"
#include "model/records.h"
#include "platform/clock.h"

namespace pluvo {

enum class Mood : uint8_t { idle, thirsty, drinking, happy, sleepy, celebrating };
enum class Quiet : uint8_t { snoozed, meeting, paused, fullscreen, call, away, locked, offhours };

const char* mood_name(Mood m);
const char* quiet_name(Quiet q);

struct DerivedState {
    double expected = 0;   // ml the user should have drunk by now
    double shortfall = 0;  // expected minus intake; negative when ahead
    double thirst = 0;     // 0..1
    std::optional<Quiet> quiet;
    Mood mood = Mood::idle;
    bool inWorkHours = false;
};

// Idle time past this many seconds means the user is away.
inline constexpr uint64_t kAwayIdleSecs = 299;

// The highest Day.peeks at which one more peek is still allowed: gentle 0, normal 1,
// persistent 2, so one, two or three peeks a day.
constexpr uint8_t nudge_allowance(Nudge n) {
    return static_cast<uint8_t>(n);
}

// Whether `now` lies inside the active hours of a work day.
bool in_work_hours(const Settings& settings, const LocalNow& now);

// Pure: the same inputs always give the same result. The caller holds the state lock.
DerivedState derive_state(const Store& store, int64_t drinkingUntil, int64_t celebratingUntil,
                          const LocalNow& now, const Readings& readings);
// Whole seconds since the last drink (or since today's work start without one); never negative.
int64_t since_last_sip(const Store& store, const LocalNow& now);
// The pages' forecast of the next reminder; none when no reminder can come today.
std::optional<int64_t> next_reminder_at(const Store& store, const LocalNow& now);

}  // namespace pluvo

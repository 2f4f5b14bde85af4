#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/app_state.h"
#include "engine/derived_state.h"
#include "platform/channel.h"
#include "platform/clock.h"

namespace pluvo {

// The engine thread is a thin loop around the steps below, so tests can drive any number of
// ticks on a simulated clock: compute the wait, wait on the wake channel, run one tick.

// How long to wait before the next tick. Pure. The caller holds the state lock.
Duration compute_wait(const AppState& state, const LocalNow& now);

// Adds the time the user was away since the previous tick to the Day and remembers this
// tick. A long gap between ticks (the computer slept) counts only as far as it lies inside
// today's active hours.
void count_away_time(AppState& state, const LocalNow& now);

// Decides whether a reminder peek fires now. Keeps AppState.pendingSince and, when a peek
// fires, counts it in the Day; returns its level (1..3).
std::optional<uint8_t> decide_reminder(AppState& state, const DerivedState& derived,
                                       int64_t since_sip, const LocalNow& now);

// The mood flags the pet is told about.
PetFlags pet_flags(const DerivedState& derived, const Settings& settings);

// Posts the island's re-placement for its current mode to the main thread.
void queue_island_reapply(App& app);

struct TickReport {
    std::optional<uint8_t> fired;  // level of the peek shown this tick
    bool petFlagsSent = false;
};

// One tick after the wait: readings, roll-over, away time, reminder decision, save and
// publish, pet flags, peek, visibility, the island's stacking and place, news.
// The caller must not hold the state lock.
TickReport engine_tick(App& app);

// Computes the wait, waits for a wake or the timeout, then ticks. Wakes that queued up
// meanwhile fold into this one tick. False when the wake channel is gone (nothing ticked).
bool engine_step(App& app, Receiver<Wake>& wake);

// The engine thread's body: returns only when the wake channel is gone.
void run_engine(App& app, Receiver<Wake>& wake);

// Starts the "pluvo-engine" thread; the error text when it cannot start.
std::optional<std::string> start_engine(std::shared_ptr<App> app, Receiver<Wake> wake);

}  // namespace pluvo

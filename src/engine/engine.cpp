/*
 * Runs the engine thread: each pass computes a wait, waits on the wake channel, then ticks. A
 * tick, under the state lock, rolls the day over, counts away time, derives the state, decides on
 * a reminder peek, saves and publishes, and works out the pet flags; after the lock is released it
 * sends pet commands, drives the companion windows and runs the news step. AppState.pendingSince
 * and lastTick carry a pending reminder and the previous tick's time between ticks.
 */
#include "engine/engine.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/business_day.h"
#include "engine/commit.h"
#include "engine/news.h"
#include "engine/readings.h"
#include "engine/time_math.h"
#include "model/saturate.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Every second while a reminder is pending, so it fires soon after input pauses; otherwise 15 s in
// active hours and 30 s when away or off hours.
constexpr Duration kPendingWait = seconds(1);
constexpr Duration kWorkWait = seconds(15);
constexpr Duration kRestWait = seconds(30);
constexpr Duration kAfterDeadline = milliseconds(250);
constexpr Duration kShortestWait = milliseconds(250);
constexpr Duration kStartDelay = milliseconds(500);

// A gap between ticks longer than this means the computer slept or the engine was held up.
constexpr int64_t kTickGapSecs = 45;
constexpr int64_t kMaxAwayPerTick = 6 * 3600;

// A natural pause for a pending reminder is 2 to 119 s without input, short of the away threshold.
constexpr uint64_t kPauseMinIdle = 2;
constexpr uint64_t kPauseMaxIdle = 119;
constexpr int64_t kLongestPendingSecs = 480;

// Smart mode: due 40 minutes after the last drink, peeks at least 25 minutes apart, and only at
// 200 ml or more behind.
constexpr int64_t kSmartDueSecs = 2400;
constexpr int64_t kSmartGapSecs = 1500;
constexpr double kSmartMinShortfall = 200.0;

}  // namespace

Duration compute_wait(const AppState& state, const LocalNow& now) {
    Duration w;
    if (state.pendingSince) {
        w = kPendingWait;
    } else if (state.readings.idleSecs > kAwayIdleSecs) {
        w = kRestWait;
    } else {
        w = in_work_hours(state.store.settings, now) ? kWorkWait : kRestWait;
    }
    for (const int64_t deadline : {state.drinkingUntil, state.celebratingUntil}) {
        if (deadline <= now.unix) continue;
        const int64_t left = sat_sub(deadline, now.unix);
        // Wake just after the deadline so the mood change is published at once. A deadline
        // beyond the wait cannot shorten it; testing that first keeps far ones in range.
        if (left < std::chrono::duration_cast<seconds>(w).count() + 1) {
            // With a 15 s wait and the drink mood ending 3 s from now, 3 < 16, so the wait drops
            // to 3.25 s.
            w = std::min(w, Duration(seconds(left)) + kAfterDeadline);
        }
    }
    return std::max(w, kShortestWait);
}

void count_away_time(AppState& state, const LocalNow& now) {
    if (state.lastTick) {
        const Settings& settings = state.store.settings;
        const int64_t diff = sat_sub(now.unix, *state.lastTick);
        const Readings& s = state.readings;
        // Counts only in active hours when ticks were over 45 s apart or the user is away or
        // locked; an idle tick adds the whole interval since the last one.
        if (in_work_hours(settings, now) &&
            (diff > kTickGapSecs || s.idleSecs > kAwayIdleSecs || s.locked)) {
            // Only the part of the gap inside today's active hours is away time: a laptop
            // shut in the evening and opened in the morning has not been away since 20:00.
            const int64_t since_start =
                static_cast<int64_t>(now.secs) - static_cast<int64_t>(settings.workStartMin) * 60;
            const int64_t work_start = now.unix - since_start;
            const int64_t from = std::max(*state.lastTick, work_start);
            // Shut at 20:00 and opened at 9:30 with a 9:00 start: from is 9:00, so 1800 s are
            // added. The clamp drops a negative span and caps a tick at six hours.
            const int64_t add = std::clamp<int64_t>(sat_sub(now.unix, from), 0, kMaxAwayPerTick);
            Day& day = state.store.day;
            day.awaySecs = saturate_int<uint32_t>(static_cast<uint64_t>(day.awaySecs) +
                                                  static_cast<uint64_t>(add));
        }
    }
    // Kept outside active hours too, so an evening tick moves the start of the next gap; the first
    // tick only records itself.
    state.lastTick = now.unix;
}

std::optional<uint8_t> decide_reminder(AppState& state, const DerivedState& derived,
                                       int64_t since_sip, const LocalNow& now) {
    const Settings& settings = state.store.settings;
    Day& day = state.store.day;
    auto clear = [&state]() -> std::optional<uint8_t> {
        state.pendingSince.reset();
        return std::nullopt;
    };

    bool due = false;
    int64_t gap = 0;
    // Interval mode clears out of hours; smart mode has no hours test here because derived.quiet
    // is offhours then and clears below.
    if (settings.remindMode == RemindMode::interval) {
        if (!derived.inWorkHours) return clear();
        gap = static_cast<int64_t>(settings.intervalMin) * 60;
        due = since_sip >= gap;
    } else {
        // Also clears on a shortfall that is not a number.
        if (!(derived.shortfall >= kSmartMinShortfall)) return clear();
        gap = kSmartGapSecs;
        due = since_sip >= kSmartDueSecs;
    }

    // Allowed while the count is at most the allowance, and the new count is returned: with
    // allowance 1, peeks 0 and 1 fire levels 1 and 2, and at 2 the reminder clears.
    const bool allowed = due && day.peeks <= nudge_allowance(settings.nudge);
    const bool companion = settings.showIsland || settings.showPet;
    // With the island or the pet shown an allowed peek goes ahead; with neither, only when the pet
    // peek setting is on.
    if (companion ? !allowed : !(allowed && settings.petPeek)) return clear();

    // Too soon after the last peek: waits without clearing the pending state.
    if (day.lastPeekAt && sat_sub(now.unix, *day.lastPeekAt) < gap) return std::nullopt;
    if (derived.quiet) return clear();

    // The first qualifying tick starts the pending clock; the peek fires on a natural pause or
    // after 480 s pending.
    if (!state.pendingSince) state.pendingSince = now.unix;
    const uint64_t idle = state.readings.idleSecs;
    const bool natural_pause = idle >= kPauseMinIdle && idle <= kPauseMaxIdle;
    if (!natural_pause && sat_sub(now.unix, *state.pendingSince) < kLongestPendingSecs)
        return std::nullopt;

    day.peeks = static_cast<uint8_t>(day.peeks + 1);
    day.lastPeekAt = now.unix;
    state.pendingSince.reset();
    return day.peeks;
}

PetFlags pet_flags(const DerivedState& derived, const Settings& settings) {
    PetFlags f;
    f.sleepy = derived.mood == Mood::sleepy;
    f.hush =
        derived.quiet == Quiet::fullscreen || derived.quiet == Quiet::call || !settings.onboarded;
    f.thirsty = derived.mood == Mood::thirsty;
    return f;
}

void queue_island_reapply(App& app) {
    Shell* shell = app.platform.shell;
    if (shell == nullptr) return;
    App* target = &app;
    (void)shell->post_to_main_thread([target] { target->companions.reapply_island_mode(*target); });
}

TickReport engine_tick(App& app) {
    TickReport report;
    PetFlags flags;
    {
        StateGuard guard = store_readings(app);
        AppState& state = app.state;
        const LocalNow now = app.platform.clock->local_now();
        // Away time is added to the Day as it stands after the roll-over.
        roll_over_day(state, now);
        count_away_time(state, now);

        const DerivedState derived = derive_state(state.store, state.drinkingUntil,
                                                  state.celebratingUntil, now, state.readings);
        report.fired = decide_reminder(state, derived, since_last_sip(state.store, now), now);

        save_and_publish(app, state);

        const DerivedState after = derive_state(state.store, state.drinkingUntil,
                                                state.celebratingUntil, now, state.readings);
        flags = pet_flags(after, state.store.settings);
        // Sent only when they differ from the last ones sent, or on the first tick; then all three
        // go together.
        if (!state.lastPetFlags || *state.lastPetFlags != flags) {
            state.lastPetFlags = flags;
            report.petFlagsSent = true;
        }
    }

    if (report.petFlagsSent) {
        send_pet_command(app, pet_command::Sleepy{flags.sleepy});
        send_pet_command(app, pet_command::Hush{flags.hush});
        send_pet_command(app, pet_command::Thirsty{flags.thirsty});
    }
    CompanionWindows& companions = app.companions;
    if (report.fired) companions.show_peek(app, *report.fired, false);
    companions.update_visibility(app);
    companions.keep_island_on_top(app);
    queue_island_reapply(app);
    if (!app.demo) news_step(app);
    return report;
}

bool engine_step(App& app, Receiver<Wake>& wake) {
    Duration wait;
    {
        StateGuard guard = lock_state(app);
        // The lock covers only the wait's computation, never the wait, so commits can run and wake
        // the engine meanwhile.
        wait = compute_wait(app.state, app.platform.clock->local_now());
    }
    if (wake.recv_timeout(wait).status == RecvStatus::Disconnected) return false;
    while (wake.try_recv().status == RecvStatus::Message) {
    }
    engine_tick(app);
    return true;
}

void run_engine(App& app, Receiver<Wake>& wake) {
    app.platform.clock->sleep(kStartDelay);
    queue_island_reapply(app);
    while (engine_step(app, wake)) {
    }
}

std::optional<std::string> start_engine(std::shared_ptr<App> app, Receiver<Wake> wake) {
    // A missing App, thread backend or clock gives the error text and starts nothing.
    if (!app || app->platform.threads == nullptr || app->platform.clock == nullptr) {
        return std::string("failed to spawn thread pluvo-engine: no thread backend");
    }
    Threads* threads = app->platform.threads;
    auto receiver = std::make_shared<Receiver<Wake>>(std::move(wake));
    // The closure owns the App's shared pointer and the receiver, so both live as long as the
    // closure.
    return threads->spawn_thread("pluvo-engine", 0,
                                 [app = std::move(app), receiver] { run_engine(*app, *receiver); });
}

}  // namespace pluvo

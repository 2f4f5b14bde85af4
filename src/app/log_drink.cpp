/*
 * Records a drink and announces it. log_drink clamps the amount and makes every state change
 * inside one commit, then tells the pet and emits pluvo:drank with the JSON from
 * write_drank_payload. rating_wanted decides, inside that commit, whether a goal crossing marks
 * the rating as asked.
 */
#include "app/log_drink.h"

#include <optional>

#include "engine/business_day.h"
#include "engine/commit.h"
#include "engine/time_math.h"
#include "model/json_writer.h"
#include "model/store_json.h"
#include "model/utf8.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo {

namespace {
constexpr int64_t kDrinkingSecs = 3;
constexpr int64_t kCelebrationSecs = 7;
}  // namespace

std::string write_drank_payload(const DrankPayload& payload) {
    JsonWriter w;
    w.begin_object();
    w.key("ml").value(payload.ml);
    w.key("crossedGoal").value(payload.crossedGoal);
    w.key("kind");
    write_drink_kind(w, payload.kind);
    w.key("source").value(payload.source);
    w.end_object();
    return w.take();
}

bool rating_wanted(const AppState& state, bool packaged) {
    return !state.store.rateAsked && state.store.history.size() >= kRatingMinHistory &&
           !state.readings.inCall && !state.readings.fullscreen && packaged;
}

void log_drink(App& app, uint32_t ml, DrinkKind kind, std::string_view source) {
    DrankPayload payload;
    payload.kind = kind;
    payload.ml = stored_drink_ml(ml);
    commit(app, [&](AppState& state) {
        const LocalNow now = app.platform.clock->local_now();
        const int64_t t = now.unix;
        // The day is rolled over first, so a drink after the business date changed lands on the
        // new day and not on the archived one.
        roll_over_day(state, now);

        Day& day = state.store.day;
        // For example, with a goal of 2000, an intake of 1800 and a drink of 250, the total
        // becomes 2050 and the goal is crossed. A later drink starts from 2050, which is not below
        // 2000, so it does not cross again.
        const uint64_t before = day_intake(day);
        day.entries.push_back(Entry{t, payload.ml, kind});
        day.peeks = 0;
        day.lastPeekAt.reset();
        state.pendingSince.reset();
        // A drink at unix time 1000 shows the drinking mood until 1003, and when it crosses the
        // goal it celebrates until 1007.
        state.drinkingUntil = sat_add(t, kDrinkingSecs);

        // A day that already stood at its goal does not cross it again.
        if (before < day.goalMl && day_intake(day) >= day.goalMl) {
            state.celebratingUntil = sat_add(t, kCelebrationSecs);
            payload.crossedGoal = true;
            if (rating_wanted(state, app.packaged)) {
                // Asked once in the store file's life: the commit below saves it.
                state.store.rateAsked = true;
            }
        }
    });
    // The pet and the pages hear of the drink only after the commit has returned.
    send_pet_command(app, pet_command::Drank{});

    // The stored entry has no source at all; only the event carries it, cut to at most
    // kDrankSourceChars characters.
    payload.source = std::string(utf8_prefix_scalars(source, kDrankSourceChars));
    if (Shell* shell = app.platform.shell)
        (void)shell->emit_event("pluvo:drank", write_drank_payload(payload));

}

}  // namespace pluvo

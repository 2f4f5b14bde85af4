#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/app_state.h"
#include "model/records.h"

namespace pluvo {

inline constexpr uint32_t kMaxDrinkMl = 3000;
// The drink event carries at most this many characters of its source.
inline constexpr std::size_t kDrankSourceChars = 16;
// Archived days a user must have before being asked for a rating.
inline constexpr std::size_t kRatingMinHistory = 3;

// The payload of `pluvo:drank`.
struct DrankPayload {
    uint32_t ml = 0;           // the amount stored, after the clamp
    bool crossedGoal = false;  // this drink carried today's total from below the goal to it
    DrinkKind kind = DrinkKind::water;
    std::string source;  // at most kDrankSourceChars characters

    friend bool operator==(const DrankPayload&, const DrankPayload&) = default;
};

std::string write_drank_payload(const DrankPayload& payload);

// The amount a drink is stored with: 0 counts as 1 ml, anything above 3000 ml as 3000.
constexpr uint32_t stored_drink_ml(uint32_t ml) {
    return ml == 0 ? 1 : (ml < kMaxDrinkMl ? ml : kMaxDrinkMl);
}

// Records one drink now: rolls the day over when the business date changed, appends the
// entry, drops any waiting reminder, starts the drinking mood (and the celebration when the
// goal is crossed), commits, then tells the pet and every page. Never fails towards its
// caller. The caller must not hold the state lock.
void log_drink(App& app, uint32_t ml, DrinkKind kind, std::string_view source);

// Whether a goal-crossing drink may ask for a store rating: never asked before, at least
// three archived days, no call or full screen seen by the engine, running as a package.
// The caller holds the state lock. The ask is only recorded (rateAsked): no store on this
// desktop offers a rate-and-review dialog, so nothing is shown.
bool rating_wanted(const AppState& state, bool packaged);

}  // namespace pluvo

#pragma once

#include <optional>
#include <string>

#include "engine/app_state.h"
#include "island/companions.h"
#include "platform/clock.h"

namespace pluvo {

// The side a drop at (dx, dy) from the work area's top-left corner chooses: the nearer of
// the top-centre and left-middle points; a tie goes to top.
Side carry_side(double dx, double dy, double half_w, double half_h);

// {"x":..,"y":..,"side":".."}, or null for none.
std::string write_carry_payload(const std::optional<std::pair<double, double>>& at, Side side);

// The island drag: grows the window over the work area, streams pluvo:carry every 16 ms while
// the primary button is down, then stores the side chosen, collapses the island and puts it
// back at its edge. Runs on a thread of its own until the button is released.
void run_island_carry(App& app, Companions& companions);

inline constexpr Duration kCarryPeriod = std::chrono::milliseconds(16);

}  // namespace pluvo

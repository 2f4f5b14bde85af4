#pragma once

#include <cstdint>
#include <vector>

#include "engine/app_state.h"
#include "model/records.h"
#include "platform/clock.h"

namespace pluvo {

// The date of the local date-time four hours before `now`: a drinking day ends at 04:00.
CivilDate business_date(const LocalNow& now);

// Starts a new Day when the business date differs from the Day's date, archiving the
// finished one. The caller holds the state lock and commits afterwards.
void roll_over_day(AppState& state, const LocalNow& now);

// `count` rows for the days ending with `date`, oldest first; the last row is the current Day.
std::vector<DaySummary> build_history(CivilDate date, const AppState& state, std::size_t count);

}  // namespace pluvo

#include "engine/business_day.h"

#include <algorithm>
#include <limits>

#include "model/saturate.h"

namespace pluvo {

namespace {
constexpr uint32_t kDayStartSecs = 4 * 3600;

uint32_t capped_intake(const Day& day) { return saturate_int<uint32_t>(day_intake(day)); }
}  // namespace

CivilDate business_date(const LocalNow& now) {
    // The calendar date of (local date-time − 4 h), computed on the local reading itself so a
    // daylight-saving change between 00:00 and 04:00 does not move the boundary.
    return now.secs >= kDayStartSecs ? now.date : add_days(now.date, -1);
}

void roll_over_day(AppState& state, const LocalNow& now) {
    Store& store = state.store;
    const CivilDate today = business_date(now);
    if (today == store.day.date) return;

    if (store.day.date != kNeverDate) {
        const CivilDate finished = store.day.date;
        // The clock went back to a date that was already archived: that date's drinks are
        // kept by adding them together rather than letting the newer row erase the older.
        uint64_t intake = day_intake(store.day);
        auto& history = store.history;
        for (const auto& row : history) {
            if (row.date == finished) intake = saturating_add(intake, row.intakeMl);
        }
        std::erase_if(history, [&](const DaySummary& row) { return row.date == finished; });
        history.push_back(DaySummary{finished, saturate_int<uint32_t>(intake), store.day.goalMl,
                                     store.settings.workDays[weekday_from_monday(finished)]});
        if (history.size() > kMaxHistory) {
            history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(history.size() - kMaxHistory));
        }
    }

    Day fresh;
    fresh.date = today;
    fresh.goalMl = store.settings.goalMl;
    store.day = std::move(fresh);
}

std::vector<DaySummary> build_history(CivilDate date, const AppState& state, std::size_t count) {
    const Store& store = state.store;
    std::vector<DaySummary> rows;
    rows.reserve(count);
    for (std::size_t i = count; i-- > 0;) {
        const CivilDate d = add_days(date, -static_cast<int64_t>(i));
        const bool work_day = store.settings.workDays[weekday_from_monday(d)];
        if (i == 0) {
            rows.push_back(DaySummary{d, capped_intake(store.day), store.day.goalMl, work_day});
            continue;
        }
        auto it = std::find_if(store.history.rbegin(), store.history.rend(),
                               [&](const DaySummary& row) { return row.date == d; });
        rows.push_back(it != store.history.rend() ? *it : DaySummary{d, 0, store.settings.goalMl, work_day});
    }
    return rows;
}

}  // namespace pluvo

/*
 * Converts between calendar dates and a day count from 1970-01-01 in the proleptic Gregorian
 * calendar, so adding days and finding weekdays become integer arithmetic. add_days goes to the
 * count and back.
 */
#pragma once

#include <cstdint>
#include <compare>

namespace pluvo {

// A calendar date without a time zone: year, month 1..12, day 1..31.
struct CivilDate {
    int32_t year = 2000;
    uint8_t month = 1;
    uint8_t day = 1;

    friend constexpr bool operator==(const CivilDate&, const CivilDate&) = default;
    // The defaulted comparison goes year, then month, then day, in member order, which is calendar
    // order.
    friend constexpr auto operator<=>(const CivilDate&, const CivilDate&) = default;
};

constexpr bool is_leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr unsigned days_in_month(int64_t y, unsigned m) {
    constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 1..12 has 0 days, so is_valid_date rejects it; 1900 is no leap year, while
    // 2000 is.
    if (m < 1 || m > 12) return 0;
    return (m == 2 && is_leap_year(y)) ? 29 : lengths[m - 1];
}

constexpr bool is_valid_date(int64_t y, unsigned m, unsigned d) {
    return m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

// Days since 1970-01-01 (proleptic Gregorian calendar).
constexpr int64_t days_from_civil(CivilDate date) {
    int64_t y = date.year;
    const unsigned m = date.month;
    const unsigned d = date.day;
    // Counting years from March puts the leap day last. For 1970-01-01: y is 1969, era 4, yoe 369,
    // doy 306 and doe 135080; 4*146097 + 135080 is 719468, which minus 719468 gives 0.
    y -= m <= 2 ? 1 : 0;
    // Floors toward minus infinity for negative years, so yoe stays in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr CivilDate civil_from_days(int64_t z) {
    // Day 0 becomes 0000-03-01, the start of a 400-year era of 146097 days.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March; 10 and 11 are January and February, which belong to the next
    // civil year.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return CivilDate{static_cast<int32_t>(y + (m <= 2 ? 1 : 0)), static_cast<uint8_t>(m),
                     static_cast<uint8_t>(d)};
}

constexpr CivilDate add_days(CivilDate date, int64_t days) {
    return civil_from_days(days_from_civil(date) + days);
}

// Monday = 0 .. Sunday = 6.
constexpr unsigned weekday_from_monday(CivilDate date) {
    const int64_t z = days_from_civil(date);  // 1970-01-01 was a Thursday (3)
    // The C++ remainder keeps the sign of z: day -4 gives -1, and adding 7 gives 6, a Sunday.
    const int64_t w = (z + 3) % 7;
    return static_cast<unsigned>(w < 0 ? w + 7 : w);
}

}  // namespace pluvo

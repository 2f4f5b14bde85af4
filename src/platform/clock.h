#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "model/civil_date.h"

namespace pluvo {

// One reading of the wall clock in the local time zone.
struct LocalNow {
    CivilDate date;      // local date
    uint32_t secs = 0;   // seconds since local midnight, 0..86399
    uint32_t nanos = 0;  // sub-second part
    int64_t unix = 0;    // seconds since 1970-01-01 00:00 UTC

    uint32_t minute_of_day() const { return secs / 60; }
    uint32_t hour() const { return secs / 3600; }
    unsigned weekday() const { return weekday_from_monday(date); }
};

using Duration = std::chrono::nanoseconds;

// A point on the monotonic clock, as time since an arbitrary origin.
struct Instant {
    Duration since_origin{0};

    friend constexpr auto operator<=>(const Instant&, const Instant&) = default;
    friend constexpr Instant operator+(Instant a, Duration d) { return Instant{a.since_origin + d}; }
    friend constexpr Duration operator-(Instant a, Instant b) { return a.since_origin - b.since_origin; }
    static constexpr Instant far_future() { return Instant{Duration::max()}; }
};

// Converts unix time to a LocalNow with the process's time zone (TZ, /etc/localtime).
LocalNow local_from_unix(int64_t unix, uint32_t nanos);

// Wall clock, monotonic clock, sleeps and timed waits. Everything in the core that waits
// goes through a Clock, so tests run on virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalNow local_now() = 0;
    virtual Instant instant_now() = 0;
    virtual void sleep(Duration d) = 0;
    // Waits on `cv` (with `lock` held on entry and exit) until `ready()` holds or the
    // monotonic clock reaches `deadline`; returns ready().
    virtual bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                            Instant deadline, const std::function<bool()>& ready) = 0;
};

}  // namespace pluvo

/*
 * Keeps wall time as signed nanoseconds since the Unix epoch and monotonic time as a separate
 * duration, both under one mutex. Only advance moves both; set_unix and set_local move wall time
 * alone. Timed waits never block on virtual time: they advance the clock to their deadline and
 * recheck.
 */
#include "platform/sim/sim_clock.h"

#include <ctime>

namespace pluvo::sim {

void SimClock::set_unix(int64_t unix, uint32_t nanos) {
    std::lock_guard lock(mutex_);
    // Whole seconds scaled to nanoseconds plus the fraction: set_unix(5, 250) stores
    // 5'000'000'250.
    unix_nanos_ = unix * 1'000'000'000LL + nanos;
}

void SimClock::set_local(CivilDate date, int hour, int minute, int second) {
    struct tm tm {};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide from the process TZ whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    set_unix(static_cast<int64_t>(mktime(&tm)));
}

void SimClock::advance(Duration d) {
    // Zero or negative steps are ignored, so neither clock ever goes back through advance.
    if (d <= Duration::zero()) return;
    std::lock_guard lock(mutex_);
    unix_nanos_ += d.count();
    mono_ += d;
}

int64_t SimClock::unix() const {
    std::lock_guard lock(mutex_);
    const int64_t n = unix_nanos_;
    // Rounds toward negative infinity: n = -1 gives -((1 + 999'999'999) / 1e9) = -1, where plain
    // division gives 0.
    return n >= 0 ? n / 1'000'000'000LL : -((-n + 999'999'999LL) / 1'000'000'000LL);
}

LocalNow SimClock::local_now() {
    int64_t n;
    {
        std::lock_guard lock(mutex_);
        n = unix_nanos_;
    }
    int64_t secs = n / 1'000'000'000LL;
    int64_t rem = n % 1'000'000'000LL;
    // Same floor for local time, keeping rem in [0, 1e9): n = -1 becomes secs -1, rem 999'999'999.
    if (rem < 0) {
        rem += 1'000'000'000LL;
        --secs;
    }
    return local_from_unix(secs, static_cast<uint32_t>(rem));
}

Instant SimClock::instant_now() {
    std::lock_guard lock(mutex_);
    return Instant{mono_};
}

bool SimClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          Instant deadline, const std::function<bool()>& ready) {
    if (ready()) return true;
    if (deadline == Instant::far_future()) {
        // Nothing on virtual time can end this wait; only another thread's send can.
        cv.wait(lock, ready);
        return true;
    }
    const Instant now = instant_now();
    // A deadline already past moves nothing; the answer is then ready() as it stands.
    if (deadline > now) advance(deadline - now);
    return ready();
}

}  // namespace pluvo::sim

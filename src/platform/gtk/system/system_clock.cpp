/*
 * Reads the wall clock for local time and the steady clock for instants. Sleeps and timed
 * condition waits are measured on that steady clock, so they are not affected by changes to the
 * system time.
 */
#include "platform/gtk/system/system_clock.h"

#include <ctime>
#include <thread>

namespace pluvo {

LocalNow SystemClock::local_now() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return local_from_unix(static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec));
}

Instant SystemClock::instant_now() {
    return Instant{std::chrono::duration_cast<Duration>(
        std::chrono::steady_clock::now().time_since_epoch())};
}

void SystemClock::sleep(Duration d) {
    if (d > Duration::zero()) std::this_thread::sleep_for(d);
}

bool SystemClock::wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                             Instant deadline, const std::function<bool()>& ready) {
    // The far-future deadline means no timeout: wait until ready holds, so the result is always
    // true.
    if (deadline == Instant::far_future()) {
        cv.wait(lock, ready);
        return true;
    }
    const auto now = instant_now();
    // The deadline has already passed: ready is checked once, without waiting.
    if (deadline <= now) return ready();
    return cv.wait_for(lock, deadline - now, ready);
}

}  // namespace pluvo

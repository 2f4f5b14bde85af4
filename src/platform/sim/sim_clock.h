#pragma once

#include <atomic>
#include <mutex>

#include "platform/clock.h"

namespace pluvo::sim {

// A clock that only moves when a test moves it: set(), advance(), or a sleep or timed wait,
// which jump straight to their end. Local time uses the process's TZ.
class SimClock final : public Clock {
public:
    explicit SimClock(int64_t unix = 1'750'000'000) : unix_nanos_(unix * 1'000'000'000LL) {}

    void set_unix(int64_t unix, uint32_t nanos = 0);
    // Sets the wall clock to a local date and time in the current TZ.
    void set_local(CivilDate date, int hour, int minute, int second = 0);
    void advance(Duration d);
    int64_t unix() const;

    LocalNow local_now() override;
    Instant instant_now() override;
    void sleep(Duration d) override { advance(d); }
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                    const std::function<bool()>& ready) override;

private:
    mutable std::mutex mutex_;
    int64_t unix_nanos_;
    Duration mono_{Duration(1'000'000'000)};
};

}  // namespace pluvo::sim

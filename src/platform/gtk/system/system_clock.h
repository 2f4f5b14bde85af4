/*
 * Declares the Clock backed by the machine's wall clock for local time and its steady clock for
 * instants, sleeps and timed waits.
 */
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/clock.h"

namespace pluvo {

// The machine's clocks.
class SystemClock final : public Clock {
public:
    LocalNow local_now() override;
    Instant instant_now() override;
    void sleep(Duration d) override;
    bool wait_until(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Instant deadline,
                    const std::function<bool()>& ready) override;
};

}  // namespace pluvo

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace pluvo {

// Idle time from a Wayland compositor that offers ext-idle-notify-v1, through a Wayland
// connection of our own (GTK's windows stay on X11). The compositor tells when the seat has
// been idle for `notice` and when input resumes; a thread of its own hears both as they come,
// so the time between them and a reading is exact. Idle times shorter than `notice` read as 0.
class WaylandIdle {
public:
    static constexpr std::chrono::milliseconds kNotice{1000};

    // display: a Wayland display name or socket path; empty means $WAYLAND_DISPLAY. clock:
    // the monotonic clock the notices are timed on; nullptr means the machine's. nullptr when
    // there is no compositor there, or it does not offer the protocol on a seat.
    static std::unique_ptr<WaylandIdle> connect(const std::string& display = "", Clock* clock = nullptr,
                                                std::chrono::milliseconds notice = kNotice);
    ~WaylandIdle();
    WaylandIdle(const WaylandIdle&) = delete;
    WaylandIdle& operator=(const WaylandIdle&) = delete;

    // Milliseconds since the last input; nullopt once the compositor has gone away.
    std::optional<uint64_t> idle_millis() const;

    struct State;

private:
    explicit WaylandIdle(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace pluvo

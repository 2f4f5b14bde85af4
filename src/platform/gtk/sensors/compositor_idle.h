#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace pluvo {

// Where the user's idle time is read from. In a Wayland session the X server sees only the
// input that goes to X11 programs, so there the compositor is asked instead.
enum class IdleService : uint8_t {
    x_server,             // XScreenSaver's idle time on the X display
    mutter_idle_monitor,  // org.gnome.Mutter.IdleMonitor (GNOME)
    screen_saver,         // org.freedesktop.ScreenSaver.GetSessionIdleTime (where it answers)
    idle_notify,          // the Wayland protocol ext-idle-notify-v1 (KDE Plasma, wlroots desktops)
};

// The name of a service as a person reads it in a message.
const char* idle_service_name(IdleService service);

// The compositor's idle time over the session bus, on a connection of its own. Each question
// is a short synchronous call; nothing is started on the bus to answer it.
class CompositorIdle {
public:
    // bus_address: empty means the user's session bus. call_timeout_ms: how long a reading
    // waits for its answer (the pick at start waits longer).
    CompositorIdle(std::string bus_address, int call_timeout_ms);
    ~CompositorIdle();
    CompositorIdle(const CompositorIdle&) = delete;
    CompositorIdle& operator=(const CompositorIdle&) = delete;

    // The first service on the bus that answers now, GNOME's first; x_server when none does.
    IdleService find_service();

    // Milliseconds since the user's last input as `service` tells it; nullopt when it does not
    // answer (or for x_server, which is not asked here).
    std::optional<uint64_t> idle_millis(IdleService service);

private:
    std::optional<uint64_t> ask(IdleService service, int timeout_ms);

    struct Bus;
    int call_timeout_ms_;
    std::mutex mutex_;
    std::unique_ptr<Bus> bus_;
};

}  // namespace pluvo

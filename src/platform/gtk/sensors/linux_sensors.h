#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/sensors/compositor_idle.h"
#include "platform/gtk/sensors/session_lock.h"
#include "platform/gtk/sensors/sound_server.h"
#include "platform/gtk/sensors/wayland_idle.h"
#include "platform/gtk/sensors/x11_desktop.h"
#include "platform/sensors.h"

namespace pluvo {

struct LinuxSensorsConfig {
    // X display as for XOpenDisplay; empty means $DISPLAY.
    std::string x_display;
    // D-Bus addresses; empty means the system bus and the user's session bus.
    std::string system_bus_address;
    std::string session_bus_address;
    // The login session; nullopt means $XDG_SESSION_ID, else the session of this process.
    std::optional<std::string> login_session_id;
    // The sound server to ask about the microphone, as PULSE_SERVER takes it; empty for the
    // user's own. Only where none answers are the kernel's sound tables read instead.
    std::string sound_server;
    // Where the kernel's process and sound tables and the device nodes are.
    std::string proc_root = "/proc";
    std::string dev_root = "/dev";
    // Whose processes may hold the camera.
    uid_t uid = geteuid();
    // In a Wayland session idle time comes from the compositor where it tells: on the session
    // bus, else through the Wayland protocol; the service is picked once, when the sensors are
    // made.
    bool wayland_session = false;
    // The compositor's Wayland display; empty means $WAYLAND_DISPLAY.
    std::string wayland_display;
    // How long a reading waits for the login manager's, screen saver's or compositor's answer
    // on the bus. It runs on the engine's tick, so a hung service must cost it little; a
    // service that misses it reads as "present" and "not idle".
    int bus_call_timeout_ms = 200;
};

// The desktop's answers on Linux/X11: idle time (in a Wayland session the compositor's where
// it tells) and full screen from the X server, the lock
// from logind or the screen saver, the microphone from the sound server's recording streams
// (ALSA's capture streams where no server answers), the camera from our user's processes
// streaming from a /dev/video node. Nothing throws, nothing is logged; every failure
// reads as the harmless value.
class LinuxSensors final : public Sensors {
public:
    explicit LinuxSensors(LinuxSensorsConfig config = {});

    // Locked (or away) wins over full screen.
    Presence presence() override;
    uint64_t idle_millis() override;
    bool detect_call(const std::string& capability) override;
    bool packaged() override;
    bool installed_by_package_manager() override;

    // Where idle time is read from, as picked when the sensors were made.
    IdleService idle_service() const { return idle_service_; }
    // Whether idle time can be read at all: false where the picked source is the X server and
    // it tells none either. Without it no natural pause and no time away is seen.
    bool idle_time_known();

    // Our own windows, never taken for a full-screen application even when active. Windows
    // of this process that set _NET_WM_PID are recognised without this. Any thread.
    void exclude_window(unsigned long xid);
    void include_window(unsigned long xid);

    // The parts of presence(), for callers and tests that want one question only.
    bool session_locked();
    bool screen_busy();

private:
    LinuxSensorsConfig config_;
    X11Desktop x11_;
    SessionLock lock_;
    SoundServerMicrophone microphone_;
    CompositorIdle compositor_;
    std::unique_ptr<WaylandIdle> idle_notify_;
    IdleService idle_service_ = IdleService::x_server;
};

}  // namespace pluvo

/*
 * Answers the Sensors questions on Linux by handing each one to the X11, session-lock,
 * sound-server, compositor or Wayland reader, all built from one config. The constructor picks the
 * idle-time source once. In a Wayland session it first asks the compositor's bus services, then
 * tries the Wayland idle protocol, and otherwise keeps the X server. idle_millis reads only from
 * that pick, and a source that gives no answer reads as zero.
 */
#include "platform/gtk/sensors/linux_sensors.h"

#include "platform/gtk/sensors/capture_devices.h"
#include "platform/gtk/sensors/packaged.h"

namespace pluvo {

// The members are built from config_, not from the moved-from config. This works because config_
// is declared first in the header, so it is initialised first.
LinuxSensors::LinuxSensors(LinuxSensorsConfig config)
    : config_(std::move(config)),
      x11_(config_.x_display),
      lock_(SessionLockConfig{config_.system_bus_address, config_.session_bus_address,
                              config_.login_session_id, config_.bus_call_timeout_ms}),
      microphone_(config_.sound_server),
      compositor_(config_.session_bus_address, config_.bus_call_timeout_ms) {
    if (!config_.wayland_session) return;
    idle_service_ = compositor_.find_service();
    // A bus service that answered wins; the Wayland protocol is only tried when neither Mutter nor
    // the ScreenSaver service did.
    if (idle_service_ != IdleService::x_server) return;
    idle_notify_ = WaylandIdle::connect(config_.wayland_display);
    if (idle_notify_) idle_service_ = IdleService::idle_notify;
}

bool LinuxSensors::idle_time_known() {
    return idle_service_ != IdleService::x_server || x11_.idle_millis().has_value();
}

Presence LinuxSensors::presence() {
    if (session_locked()) return Presence::not_present;
    if (screen_busy()) return Presence::busy;
    return Presence::normal;
}

uint64_t LinuxSensors::idle_millis() {
    if (idle_service_ == IdleService::x_server) return x11_.idle_millis().value_or(0);
    // idle_notify_ is non-null here, because idle_service_ becomes idle_notify only after connect
    // returned a reader.
    if (idle_service_ == IdleService::idle_notify) return idle_notify_->idle_millis().value_or(0);
    return compositor_.idle_millis(idle_service_).value_or(0);
}

bool LinuxSensors::detect_call(const std::string& capability) {
    if (capability == "microphone") {
        // A yes or no from the sound server is final; /proc/asound is read only when the server
        // gives no answer.
        if (const auto heard = microphone_.in_use()) return *heard;
        return any_capture_running(config_.proc_root + "/asound");
    }
    if (capability == "webcam") {
        // Most machines have no camera at all; then the process walk is not needed.
        return video_devices_present(config_.dev_root) &&
               any_process_streams_video(config_.proc_root, config_.uid);
    }
    return false;
}

bool LinuxSensors::packaged() {
    return process_is_packaged();
}

bool LinuxSensors::installed_by_package_manager() {
    return process_installed_by_package_manager();
}

void LinuxSensors::exclude_window(unsigned long xid) {
    x11_.exclude_window(xid);
}

void LinuxSensors::include_window(unsigned long xid) {
    x11_.include_window(xid);
}

bool LinuxSensors::session_locked() {
    return lock_.not_present();
}

bool LinuxSensors::screen_busy() {
    return x11_.active_window_fullscreen();
}

}  // namespace pluvo

#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/sensors.h"

namespace pluvo::sim {

// Scripted sensors. Either set the readings directly, or give a script that answers for
// the clock's current time, so a whole simulated day can be laid out in advance.
class SimSensors final : public Sensors {
  public:
    // One moment's truth about the user and the desktop.
    struct Reading {
        Presence presence = Presence::normal;
        uint64_t idleSecs = 0;
        bool microphone = false;
        bool webcam = false;
    };
    using Script = std::function<Reading(int64_t unix)>;

    // The clock is needed for idle time that grows and for scripts.
    explicit SimSensors(Clock* clock = nullptr) : clock_(clock) {}

    void set_presence(Presence p);
    // Idle time stays at `secs` whatever the clock does (the default: 0, a user typing).
    void set_idle_secs(uint64_t secs);
    // The last input was `secs` seconds ago; from now on idle time grows with the clock.
    void set_last_input(uint64_t secs_ago);
    void set_device_in_use(const std::string& capability, bool in_use);
    void set_packaged(bool packaged);
    void set_installed_by_package_manager(bool installed);
    // A script overrides presence, idle time and devices; an empty one returns to the fixed values.
    void set_script(Script script);

    // How often each reading was taken.
    int presence_reads() const;
    int call_reads(const std::string& capability) const;
    int packaged_reads() const;

    Presence presence() override;
    uint64_t idle_millis() override;
    bool detect_call(const std::string& capability) override;
    bool packaged() override;
    bool installed_by_package_manager() override;

  private:
    int64_t now_millis() const;
    Reading scripted() const;

    Clock* clock_;
    mutable std::mutex mutex_;
    Script script_;
    Presence presence_ = Presence::normal;
    bool idle_grows_ = false;
    int64_t last_input_millis_ = 0;
    uint64_t fixed_idle_millis_ = 0;
    bool microphone_ = false;
    bool webcam_ = false;
    bool packaged_ = false;
    bool installed_ = false;
    int presence_reads_ = 0;
    int microphone_reads_ = 0;
    int webcam_reads_ = 0;
    int packaged_reads_ = 0;
};

}  // namespace pluvo::sim

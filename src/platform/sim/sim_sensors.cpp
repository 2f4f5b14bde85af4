/*
 * Answers sensor queries for tests from fixed values set through the setters, or from a script
 * called with the clock's current Unix seconds. Once a script is set it decides presence, idle
 * time and device use, while packaged and installed stay fixed. Each query locks mutex_ to count
 * the read and check for a script. It then releases the lock before calling the script or the
 * clock.
 */
#include "platform/sim/sim_sensors.h"

#include <utility>

namespace pluvo::sim {

// Converts the clock's local time to milliseconds: unix 10 with nanos 250'000'000 gives 10'250.
// With no clock every reading is 0.
int64_t SimSensors::now_millis() const {
    if (clock_ == nullptr) return 0;
    const LocalNow now = clock_->local_now();
    return now.unix * 1000 + static_cast<int64_t>(now.nanos / 1'000'000);
}

SimSensors::Reading SimSensors::scripted() const {
    // Called without mutex_ held: a script may read the clock or other test state.
    Script script;
    {
        std::lock_guard lock(mutex_);
        script = script_;
    }
    const int64_t unix = clock_ != nullptr ? clock_->local_now().unix : 0;
    return script(unix);
}

void SimSensors::set_presence(Presence p) {
    std::lock_guard lock(mutex_);
    presence_ = p;
}

void SimSensors::set_idle_secs(uint64_t secs) {
    std::lock_guard lock(mutex_);
    idle_grows_ = false;
    fixed_idle_millis_ = secs * 1000;
}

// The clock is read before the lock is taken. Without a clock, idle time does not grow and stays
// at secs_ago seconds. With one, the clock at 100 s and secs_ago 30 store 70'000, so a read at 160
// s yields 90'000 ms.
void SimSensors::set_last_input(uint64_t secs_ago) {
    const int64_t now = now_millis();
    std::lock_guard lock(mutex_);
    idle_grows_ = clock_ != nullptr;
    fixed_idle_millis_ = secs_ago * 1000;
    last_input_millis_ = now - static_cast<int64_t>(secs_ago) * 1000;
}

void SimSensors::set_device_in_use(const std::string& capability, bool in_use) {
    std::lock_guard lock(mutex_);
    if (capability == "microphone") microphone_ = in_use;
    if (capability == "webcam") webcam_ = in_use;
}

void SimSensors::set_packaged(bool packaged) {
    std::lock_guard lock(mutex_);
    packaged_ = packaged;
}

void SimSensors::set_installed_by_package_manager(bool installed) {
    std::lock_guard lock(mutex_);
    installed_ = installed;
}

void SimSensors::set_script(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

int SimSensors::presence_reads() const {
    std::lock_guard lock(mutex_);
    return presence_reads_;
}

int SimSensors::call_reads(const std::string& capability) const {
    std::lock_guard lock(mutex_);
    if (capability == "microphone") return microphone_reads_;
    if (capability == "webcam") return webcam_reads_;
    return 0;
}

int SimSensors::packaged_reads() const {
    std::lock_guard lock(mutex_);
    return packaged_reads_;
}

// The read is counted whether or not a script answers.
Presence SimSensors::presence() {
    bool has_script;
    {
        std::lock_guard lock(mutex_);
        ++presence_reads_;
        has_script = static_cast<bool>(script_);
        if (!has_script) return presence_;
    }
    return scripted().presence;
}

uint64_t SimSensors::idle_millis() {
    bool has_script;
    {
        std::lock_guard lock(mutex_);
        has_script = static_cast<bool>(script_);
    }
    // A script gives whole seconds, so scripted idle time is always a multiple of 1000 ms.
    if (has_script) return scripted().idleSecs * 1000;
    {
        std::lock_guard lock(mutex_);
        if (!idle_grows_) return fixed_idle_millis_;
    }
    const int64_t now = now_millis();
    std::lock_guard lock(mutex_);
    // A clock set back before the last input reads as no idle time at all.
    return now > last_input_millis_ ? static_cast<uint64_t>(now - last_input_millis_) : 0;
}

// Only "microphone" and "webcam" are counted and answered; any other capability reads as false and
// leaves no count.
bool SimSensors::detect_call(const std::string& capability) {
    bool has_script;
    {
        std::lock_guard lock(mutex_);
        if (capability == "microphone") ++microphone_reads_;
        if (capability == "webcam") ++webcam_reads_;
        has_script = static_cast<bool>(script_);
        if (!has_script) {
            if (capability == "microphone") return microphone_;
            if (capability == "webcam") return webcam_;
            return false;
        }
    }
    const Reading r = scripted();
    if (capability == "microphone") return r.microphone;
    if (capability == "webcam") return r.webcam;
    return false;
}

// Each read is counted here, while installed_by_package_manager below keeps no count.
bool SimSensors::packaged() {
    std::lock_guard lock(mutex_);
    ++packaged_reads_;
    return packaged_;
}

bool SimSensors::installed_by_package_manager() {
    std::lock_guard lock(mutex_);
    return installed_;
}

}  // namespace pluvo::sim

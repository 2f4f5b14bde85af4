/*
 * Keeps start at sign-in as one flag behind a mutex, with scripted errors for each call. Every
 * interface call copies what it needs under the lock, logs its name through note, and only then
 * acts on the copies, because note releases the lock. A scripted error wins over the flag: the
 * query returns it, and an enable or disable returns it and leaves the flag unchanged.
 */
#include "platform/sim/sim_autostart.h"

#include <utility>

namespace pluvo::sim {

// Appends under the caller's lock, then unlocks before calling a copy of the observer, so an
// observer that calls back in (calls(), enabled()) does not deadlock. The caller's lock is
// released on return.
void SimAutostart::note(std::unique_lock<std::mutex>& lock, const char* call) {
    calls_.emplace_back(call);
    std::function<void(const std::string&)> observer = observer_;
    lock.unlock();
    if (observer) observer(call);
}

Result<bool> SimAutostart::start_at_sign_in_enabled() {
    std::unique_lock lock(mutex_);
    // Copied before note unlocks, so a test that changes the flag or error from its observer does
    // not alter this call's answer.
    const std::optional<std::string> error = query_error_;
    const bool enabled = enabled_;
    note(lock, "query");
    if (error) return make_error(*error);
    return enabled;
}

std::optional<std::string> SimAutostart::enable_start_at_sign_in() {
    std::unique_lock lock(mutex_);
    std::optional<std::string> error = enable_error_;
    // The flag changes only on success, and before note, so an observer already sees the new
    // value.
    if (!error) enabled_ = true;
    note(lock, "enable");
    return error;
}

std::optional<std::string> SimAutostart::disable_start_at_sign_in() {
    std::unique_lock lock(mutex_);
    std::optional<std::string> error = disable_error_;
    if (!error) enabled_ = false;
    note(lock, "disable");
    return error;
}

void SimAutostart::set_enabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

bool SimAutostart::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void SimAutostart::fail_query(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    query_error_ = std::move(error);
}

void SimAutostart::fail_enable(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    enable_error_ = std::move(error);
}

void SimAutostart::fail_disable(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    disable_error_ = std::move(error);
}

std::vector<std::string> SimAutostart::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void SimAutostart::set_observer(std::function<void(const std::string&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

}  // namespace pluvo::sim

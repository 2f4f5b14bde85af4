#include "platform/sim/sim_autostart.h"

#include <utility>

namespace pluvo::sim {

Result<bool> SimAutostart::start_at_sign_in_enabled() {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("query");
    if (query_error_) return make_error(*query_error_);
    return enabled_;
}

std::optional<std::string> SimAutostart::enable_start_at_sign_in() {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("enable");
    if (enable_error_) return enable_error_;
    enabled_ = true;
    return std::nullopt;
}

std::optional<std::string> SimAutostart::disable_start_at_sign_in() {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("disable");
    if (disable_error_) return disable_error_;
    enabled_ = false;
    return std::nullopt;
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

}  // namespace pluvo::sim

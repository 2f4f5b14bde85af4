#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/global_shortcut.h"

namespace pluvo::sim {

// Start at sign-in as one flag, with answers and failures that a test scripts.
class SimAutostart final : public StartAtSignIn {
public:
    Result<bool> start_at_sign_in_enabled() override;
    std::optional<std::string> enable_start_at_sign_in() override;
    std::optional<std::string> disable_start_at_sign_in() override;

    void set_enabled(bool enabled);
    bool enabled() const;
    // Makes the query, enable or disable fail with this text until set back to nullopt. A
    // failed enable or disable leaves the flag as it was.
    void fail_query(std::optional<std::string> error);
    void fail_enable(std::optional<std::string> error);
    void fail_disable(std::optional<std::string> error);
    // "query", "enable", "disable", in call order, failed calls included.
    std::vector<std::string> calls() const;
    // Also hears each of those entries as it is made, without the lock held, so that a test
    // can keep the calls in order with what other parts do.
    void set_observer(std::function<void(const std::string&)> observer);

private:
    void note(std::unique_lock<std::mutex>& lock, const char* call);

    mutable std::mutex mutex_;
    std::function<void(const std::string&)> observer_;
    bool enabled_ = false;
    std::optional<std::string> query_error_;
    std::optional<std::string> enable_error_;
    std::optional<std::string> disable_error_;
    std::vector<std::string> calls_;
};

}  // namespace pluvo::sim

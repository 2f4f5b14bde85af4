#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/global_shortcut.h"

namespace pluvo::sim {

// The global shortcut service as a table. Other programs' grabs are simulated with take(),
// the user's key presses with fire(). Calls run on the caller's thread.
class SimGlobalShortcuts final : public GlobalShortcuts {
public:
    void set_handler(Handler handler) override;
    std::optional<std::string> register_shortcut(const KeyCombination& combo) override;
    std::optional<std::string> unregister_shortcut(const KeyCombination& combo) override;
    bool shortcut_registered(const KeyCombination& combo) override;

    // Another program holds `combo` from now on: registering it fails with the same message
    // as on the desktop. give_back() ends that.
    void take(const KeyCombination& combo);
    void give_back(const KeyCombination& combo);

    // The user presses or releases `combo`: the handler hears of it when the combination is
    // registered, as the system delivers only those. Returns whether the handler was called.
    bool fire(const KeyCombination& combo, ShortcutState state);

    // Registered as if by an earlier call: no entry in calls().
    void preload(const KeyCombination& combo);

    std::vector<KeyCombination> registered() const;
    // "register Control+Alt+KeyW", "unregister Control+Alt+KeyW", in call order.
    std::vector<std::string> calls() const;
    // Also hears each of those entries as it is made, without the lock held, so that a test
    // can keep the calls in order with what other parts do.
    void set_observer(std::function<void(const std::string&)> observer);

private:
    std::optional<std::string> note(std::unique_lock<std::mutex>& lock, std::string call,
                                    std::optional<std::string> result);

    mutable std::mutex mutex_;
    Handler handler_;
    std::function<void(const std::string&)> observer_;
    std::vector<KeyCombination> registered_;
    std::vector<KeyCombination> taken_;
    std::vector<std::string> calls_;
};

}  // namespace pluvo::sim

/*
 * Simulates the desktop's global shortcut service with three lists: combinations the program
 * registered, combinations held by other programs, and a text log of register and unregister
 * calls. register_shortcut and unregister_shortcut change the registered list and log through
 * note(), while preload and take set up state without logging. fire() reaches the handler only for
 * registered combinations. One mutex guards all state; the handler and observer are each copied
 * under it and called after it is released, so both may call back into this object.
 */
#include "platform/sim/sim_global_shortcut.h"

#include <algorithm>
#include <utility>

#include "platform/key_combination.h"

namespace pluvo::sim {
namespace {

bool contains(const std::vector<KeyCombination>& list, const KeyCombination& combo) {
    return std::find(list.begin(), list.end(), combo) != list.end();
}

void remove(std::vector<KeyCombination>& list, const KeyCombination& combo) {
    list.erase(std::remove(list.begin(), list.end(), combo), list.end());
}

}  // namespace

void SimGlobalShortcuts::set_handler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// Expects `lock` to hold mutex_ on entry and leaves it unlocked on return. The entry is logged and
// the observer copied while locked, then the observer runs unlocked. `result` passes through
// unchanged, so callers can log and return in one line.
std::optional<std::string> SimGlobalShortcuts::note(std::unique_lock<std::mutex>& lock, std::string call,
                                                     std::optional<std::string> result) {
    calls_.push_back(call);
    std::function<void(const std::string&)> observer = observer_;
    lock.unlock();
    if (observer) observer(call);
    return result;
}

std::optional<std::string> SimGlobalShortcuts::register_shortcut(const KeyCombination& combo) {
    std::unique_lock lock(mutex_);
    std::string call = "register " + accelerator_text(combo);
    // An already registered combination succeeds again without a second list entry. This check
    // comes before the taken check, so a combination that is both preloaded and taken still
    // registers.
    if (contains(registered_, combo)) return note(lock, std::move(call), std::nullopt);
    if (contains(taken_, combo)) return note(lock, std::move(call), shortcut_taken_message(combo));
    registered_.push_back(combo);
    return note(lock, std::move(call), std::nullopt);
}

// Unregistering a combination that is not registered changes nothing, but the call is still
// logged.
std::optional<std::string> SimGlobalShortcuts::unregister_shortcut(const KeyCombination& combo) {
    std::unique_lock lock(mutex_);
    remove(registered_, combo);
    return note(lock, "unregister " + accelerator_text(combo), std::nullopt);
}

void SimGlobalShortcuts::preload(const KeyCombination& combo) {
    std::lock_guard lock(mutex_);
    if (!contains(registered_, combo)) registered_.push_back(combo);
}

void SimGlobalShortcuts::set_observer(std::function<void(const std::string&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

bool SimGlobalShortcuts::shortcut_registered(const KeyCombination& combo) {
    std::lock_guard lock(mutex_);
    return contains(registered_, combo);
}

void SimGlobalShortcuts::take(const KeyCombination& combo) {
    std::lock_guard lock(mutex_);
    if (!contains(taken_, combo)) taken_.push_back(combo);
}

void SimGlobalShortcuts::give_back(const KeyCombination& combo) {
    std::lock_guard lock(mutex_);
    remove(taken_, combo);
}

bool SimGlobalShortcuts::fire(const KeyCombination& combo, ShortcutState state) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (!contains(registered_, combo) || !handler_) return false;
        handler = handler_;
    }
    // Called without the lock, so the handler may register and unregister.
    handler(combo, state);
    return true;
}

std::vector<KeyCombination> SimGlobalShortcuts::registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

std::vector<std::string> SimGlobalShortcuts::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

}  // namespace pluvo::sim

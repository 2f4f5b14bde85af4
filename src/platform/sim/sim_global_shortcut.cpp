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

std::optional<std::string> SimGlobalShortcuts::register_shortcut(const KeyCombination& combo) {
    std::lock_guard lock(mutex_);
    calls_.push_back("register " + accelerator_text(combo));
    if (contains(registered_, combo)) return std::nullopt;
    if (contains(taken_, combo)) return shortcut_taken_message(combo);
    registered_.push_back(combo);
    return std::nullopt;
}

std::optional<std::string> SimGlobalShortcuts::unregister_shortcut(const KeyCombination& combo) {
    std::lock_guard lock(mutex_);
    calls_.push_back("unregister " + accelerator_text(combo));
    remove(registered_, combo);
    return std::nullopt;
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

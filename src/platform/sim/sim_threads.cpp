/*
 * Stands in for thread creation. A spawn fails if its name was marked with fail_spawns_named;
 * otherwise it is stored with its body unrun until a test removes it with take() and runs it.
 */
#include "platform/sim/sim_threads.h"

#include <algorithm>

namespace pluvo::sim {

std::optional<std::string> SimThreads::spawn_thread(const std::string& name, std::size_t stack_size,
                                                    std::function<void()> body) {
    std::lock_guard lock(mutex_);
    if (std::find(failing_.begin(), failing_.end(), name) != failing_.end()) {
        return "failed to spawn thread " + name;
    }
    spawned_.push_back(Spawned{name, stack_size, std::move(body)});
    return std::nullopt;
}

// Marks are permanent: every later spawn with this name fails, and marking a name twice adds a
// second entry.
void SimThreads::fail_spawns_named(std::string name) {
    std::lock_guard lock(mutex_);
    failing_.push_back(std::move(name));
}

std::vector<std::string> SimThreads::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& s : spawned_) out.push_back(s.name);
    return out;
}

// Duplicate names are allowed, so spawns sharing a name are handed out in spawn order, one per
// call.
std::optional<SimThreads::Spawned> SimThreads::take(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(spawned_.begin(), spawned_.end(), [&](const Spawned& s) { return s.name == name; });
    if (it == spawned_.end()) return std::nullopt;
    Spawned out = std::move(*it);
    spawned_.erase(it);
    return out;
}

}  // namespace pluvo::sim

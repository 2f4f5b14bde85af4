#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/threads.h"

namespace pluvo::sim {

// Records every spawn. Bodies are kept, not run, so a test decides when (and whether) a
// thread's work happens; `fail_next` makes spawns fail as a full process table would.
class SimThreads final : public Threads {
public:
    struct Spawned {
        std::string name;
        std::size_t stack_size = 0;
        std::function<void()> body;
    };

    std::optional<std::string> spawn_thread(const std::string& name, std::size_t stack_size,
                                            std::function<void()> body) override;

    void fail_spawns_named(std::string name);
    std::vector<std::string> names() const;
    // Removes and returns the first recorded spawn with this name.
    std::optional<Spawned> take(const std::string& name);

private:
    mutable std::mutex mutex_;
    std::vector<Spawned> spawned_;
    std::vector<std::string> failing_;
};

}  // namespace pluvo::sim

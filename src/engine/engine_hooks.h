#pragma once

#include <cstdint>
#include <functional>

namespace pluvo {

struct App;

// What the engine asks of the companion windows and the dashboard, which live in other
// modules. Setup fills these in before the engine starts; an empty hook does nothing.
struct EngineHooks {
    // A reminder fired: show a peek of this level (1..3). Runs on the engine thread, without
    // the state lock; takes the lock itself where it needs it.
    std::function<void(App& app, uint8_t level, bool test)> show_peek;
    // Shows or hides the island and the pet to match the settings and the sensors.
    std::function<void(App& app)> update_visibility;
    // Puts the island back on top of the window stack; no move, no resize.
    std::function<void(App& app)> keep_island_on_top;
    // Places the island for its current mode. Runs on the main thread.
    std::function<void(App& app)> reapply_island_mode;
    // Opens the dashboard without blocking the caller (the news step's third place).
    std::function<void(App& app)> open_dashboard;
};

}  // namespace pluvo

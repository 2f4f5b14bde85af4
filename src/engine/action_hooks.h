#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace pluvo {

struct App;
enum class IslandMode : uint8_t;

// What the page commands and the demo ask of the island, the dashboard and the system
// store, which live in other modules. Setup fills these in; an empty hook does nothing.
// (Peeks, visibility and opening the dashboard go through EngineHooks.)
struct ActionHooks {
    // Sets the island's mode and re-places it. Runs on the main thread.
    std::function<void(App& app, IslandMode mode)> island_mode;
    // The island drag: runs on its own short-lived thread until the drag ends.
    std::function<void(App& app)> run_island_carry;
    // Shows and focuses the dashboard, building it when absent; blocks its caller until done.
    std::function<void(App& app)> show_dashboard;
    // Asks the system store for its rate-and-review dialog owned by the window `label`.
    // Runs on the main thread; an error text when it cannot (empty hook: "unsupported").
    std::function<std::optional<std::string>(App& app, const std::string& label)> request_rating;
};

}  // namespace pluvo

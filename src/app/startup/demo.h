#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/app_state.h"
#include "model/records.h"
#include "platform/clock.h"

namespace pluvo {

// Pauses of the demonstration script: the pages get time to load, then to take the state.
inline constexpr Duration kDemoStartPause = std::chrono::milliseconds(2500);
inline constexpr Duration kDemoActionPause = std::chrono::milliseconds(800);
inline constexpr Duration kDemoSidePause = std::chrono::milliseconds(1500);
inline constexpr Duration kDemoThrowPause = std::chrono::seconds(4);
inline constexpr double kDemoThrowVx = 700.0;
inline constexpr double kDemoThrowVy = -900.0;

// Appends the three sample drinks, taken at 4 h, 2 h 20 min and 1 h 30 min before `now`.
void seed_demo_day(Day& day, int64_t now);

// Setup's changes for a demonstration, in memory only (the next commit saves them): the
// welcome flow done (undone for "onboarding"), the pet at the edge for "side", and sample
// drinks on a day without any (not for "onboarding"). The caller holds the state lock.
void prepare_demo(AppState& state, const std::string& value, int64_t now);

// Starts the demo thread (unnamed, default stack) running run_demo once; it keeps the App
// alive until the script ends. An error text when the thread cannot start, which setup
// treats as fatal.
std::optional<std::string> start_demo_thread(std::shared_ptr<App> app, std::string value);

// Sends `pluvo:demo` with `text` to the window `label`; failures are dropped.
void emit_demo(App& app, const std::string& label, const std::string& text);

// The demo thread's body: waits for the pages, republishes the state, then runs the script
// for `value` once. All waits go through the App's clock.
void run_demo(App& app, const std::string& value);

}  // namespace pluvo

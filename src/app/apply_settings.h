#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/app_state.h"
#include "model/records.h"
#include "platform/global_shortcut.h"

namespace pluvo {

// Stores a whole new Settings record (normalised first), commits, wakes the engine, then
// carries out what changed, in this order: start at sign-in, the pet's energy, the pet's side
// and spot, the global shortcut, the companions' visibility. hideFromCapture is only stored:
// X11 cannot keep a window out of a screen capture. Never fails towards its caller; the
// caller must not hold the state lock.
void update_settings(App& app, Settings settings);

// Brings the start-at-sign-in registration in line with `wanted`. Leaves it alone when the
// program runs as a package, during a demonstration, or when PLUVO_NO_AUTOSTART is set (the
// App's packaged, demo and noAutostart).
// Failures are dropped.
void set_autostart(App& app, bool wanted);

// The stored shortcut text as a combination; a text that does not parse stands for
// Control+Alt+KeyW.
KeyCombination parse_stored_shortcut(const std::string& text);

// Makes the registered shortcut match: with `enabled` exactly `next` is registered (when the
// system allows it), without it neither `old` nor `next` stays registered. nullopt on
// success, else the shortcut component's message for a registration that failed.
std::optional<std::string> apply_shortcut(App& app, bool enabled,
                                          const std::optional<KeyCombination>& old,
                                          const KeyCombination& next);

// Runs `job`, which registers or unregisters the global shortcut, through the shortcut
// component's `run_registration`: at once where the component answers at once, else in order
// on its own thread while the main loop goes on. At once when there is no component.
void run_shortcut_job(App& app, std::function<void()> job);

}  // namespace pluvo

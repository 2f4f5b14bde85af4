#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "engine/app_state.h"
#include "platform/clock.h"
#include "platform/global_shortcut.h"

namespace pluvo {

// Presses closer together than this count as the system's key repeat.
inline constexpr Duration kShortcutRepeatWindow = std::chrono::milliseconds(600);

// Drops presses that follow the previous one too soon. Every press, dropped or not, restarts
// the window, so holding the keys down acts once however long they are held.
class ShortcutRepeatFilter {
  public:
    // True when the press at `now` (monotonic) should act.
    bool accept(Instant now);

  private:
    std::mutex mutex_;  // never held together with the state lock
    std::optional<Instant> last_;
};

// The global shortcut's handler, on the main thread: releases and repeats do nothing; a
// press goes to the island page when the island is on screen (after the welcome flow), to
// the pet waiting at the screen edge when it only peeks from there, and otherwise logs the
// middle glass of water. Uses the process-wide repeat filter.
void handle_shortcut(App& app, const KeyCombination& combo, ShortcutState state);
// The same with a repeat filter of the caller's.
void handle_shortcut(App& app, ShortcutRepeatFilter& filter, const KeyCombination& combo,
                     ShortcutState state);

}  // namespace pluvo

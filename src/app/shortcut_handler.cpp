/*
 * Turns a global shortcut press into one action. ShortcutRepeatFilter drops presses that come too
 * close together. For a kept press, the settings read under the state lock choose between handing
 * it to the island page, to the pet, or logging the second glass size as water.
 */
#include "app/shortcut_handler.h"

#include "app/log_drink.h"
#include "engine/commit.h"
#include "platform/shell.h"

namespace pluvo {

bool ShortcutRepeatFilter::accept(Instant now) {
    std::lock_guard lock(mutex_);
    // Every press's time is kept, even a refused one, so keys held down keep being refused until
    // there is a pause as long as the window.
    const bool too_soon = last_ && now - *last_ < kShortcutRepeatWindow;
    last_ = now;
    return !too_soon;
}

void handle_shortcut(App& app, const KeyCombination& combo, ShortcutState state) {
    // One filter serves every call of this overload; its mutex covers presses arriving from
    // several threads.
    static ShortcutRepeatFilter last_press;
    handle_shortcut(app, last_press, combo, state);
}

void handle_shortcut(App& app, ShortcutRepeatFilter& filter, const KeyCombination& /*combo*/,
                     ShortcutState state) {
    // One combination is registered at a time, so which one it was does not matter.
    if (state != ShortcutState::Pressed) return;
    if (!filter.accept(app.platform.clock->instant_now())) return;

    bool island_takes_it = false;
    bool pet_peek_only = false;
    // The values are copied under the lock and acted on after it is released, because log_drink
    // must not run while the state lock is held.
    uint32_t glass = 0;
    {
        StateGuard guard = lock_state(app);
        const Settings& settings = app.state.store.settings;
        island_takes_it = app.state.islandShown && settings.onboarded;
        pet_peek_only = app.state.petMode == PetMode::peekOnly && !settings.showPet && settings.petPeek;
        // The second glass preset is the amount this shortcut logs.
        glass = settings.glasses[1];
    }

    Shell* shell = app.platform.shell;
    if (island_takes_it) {
        // The island page opens its drink picker, or logs on a second press.
        if (shell != nullptr) (void)shell->emit_event_to("island", "pluvo:hotkey", "null");
        return;
    }
    if (pet_peek_only) {
        if (shell != nullptr) (void)shell->emit_event_to("pet", "pluvo:hotkey", "null");
        // The pet page gets the event and the pet thread gets the peek; neither one logs a drink.
        send_pet_command(app, pet_command::SidePeek{});
        return;
    }
    log_drink(app, glass, DrinkKind::water, "hotkey");
}

}  // namespace pluvo

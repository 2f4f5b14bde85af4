#include "app/apply_settings.h"

#include <utility>

#include "engine/commit.h"
#include "platform/global_shortcut.h"
#include "platform/shell.h"

namespace pluvo {

KeyCombination parse_stored_shortcut(const std::string& text) {
    Result<KeyCombination> parsed = parse_shortcut(text);
    if (parsed) return std::move(parsed).value();
    return make_combination(kModControl | kModAlt, "KeyW");
}

std::optional<std::string> apply_shortcut(App& app, bool enabled,
                                          const std::optional<KeyCombination>& old,
                                          const KeyCombination& next) {
    GlobalShortcuts* shortcuts = app.platform.shortcuts;
    if (shortcuts == nullptr) return std::nullopt;
    if (old && shortcuts->shortcut_registered(*old)) {
        if (enabled && *old == next) return std::nullopt;
        (void)shortcuts->unregister_shortcut(*old);
    }
    if (!enabled) {
        if (shortcuts->shortcut_registered(next)) (void)shortcuts->unregister_shortcut(next);
        return std::nullopt;
    }
    if (shortcuts->shortcut_registered(next)) return std::nullopt;
    return shortcuts->register_shortcut(next);
}

void run_shortcut_job(App& app, std::function<void()> job) {
    if (GlobalShortcuts* shortcuts = app.platform.shortcuts) {
        shortcuts->run_registration(std::move(job));
    } else {
        job();
    }
}

void set_autostart(App& app, bool wanted) {
    if (app.packaged) return;  // the package manager owns start at sign-in
    if (app.demo || app.noAutostart) return;
    StartAtSignIn* autostart = app.platform.autostart;
    if (autostart == nullptr) return;
    const Result<bool> enabled = autostart->start_at_sign_in_enabled();
    if (enabled) {
        if (*enabled == wanted) return;
        (void)(wanted ? autostart->enable_start_at_sign_in()
                      : autostart->disable_start_at_sign_in());
    } else if (wanted) {
        // The state is unknown: registering again is harmless, unregistering might not be.
        (void)autostart->enable_start_at_sign_in();
    }
}

void update_settings(App& app, Settings settings) {
    const Settings next = normalise_settings(std::move(settings));
    Settings old;
    commit(app, [&](AppState& state) {
        old = state.store.settings;
        // Today's goal follows at once; archived days keep theirs.
        state.store.day.goalMl = next.goalMl;
        state.store.settings = next;
    });

    if (old.launchAtLogin != next.launchAtLogin) set_autostart(app, next.launchAtLogin);
    if (old.petEnergy != next.petEnergy) {
        send_pet_command(app, pet_command::Energy{next.petEnergy});
    }
    // `!=` also holds for an unordered pair, which is what is wanted here.
    if (old.petSide != next.petSide || old.petSpot != next.petSpot) {
        send_pet_command(app, pet_command::Spot{next.petSide, next.petSpot});
    }
    if (old.hotkey != next.hotkey || old.shortcut != next.shortcut) {
        // A refused registration leaves the text stored and nothing active until the next change.
        // The job may run after later changes (while a desktop asks its user): it registers what
        // is stored when it runs, so the last change wins.
        App* target = &app;
        run_shortcut_job(app, [target, old_keys = parse_stored_shortcut(old.shortcut)] {
            bool hotkey = false;
            std::string keys;
            {
                StateGuard guard = lock_state(*target);
                hotkey = target->state.store.settings.hotkey;
                keys = target->state.store.settings.shortcut;
            }
            (void)apply_shortcut(*target, hotkey, old_keys, parse_stored_shortcut(keys));
        });
    }
    if (old.showIsland != next.showIsland || old.showPet != next.showPet ||
        old.petPeek != next.petPeek || old.petHandle != next.petHandle) {
        app.companions.update_visibility(app);
    }
}

}  // namespace pluvo

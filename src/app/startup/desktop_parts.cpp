/*
 * Gives setup the desktop versions of what it starts, by forwarding each ProgramParts call to the
 * matching startup function. One instance holds the process-wide companion flags. It hands them to
 * the island layout, the pet, the hit test and the companion windows, so all of them read and
 * write the same flags. Fatal failures go through panic.
 */
#include "app/startup/desktop_parts.h"

#include <utility>

#include "app/apply_settings.h"
#include "app/startup/demo.h"
#include "app/panic.h"
#include "app/startup/pet_desktop.h"
#include "app/startup/tray_setup.h"
#include "config/app_config.h"
#include "engine/engine.h"
#include "island/companion_hit_test.h"
#include "island/placement.h"
#include "platform/clock.h"
#include "updater/update_thread.h"

namespace pluvo {

namespace {

// A plain function wrapping panic, so it can be passed where a fatal-error callback is expected.
void fatal(const std::string& message) {
    panic(message);
}

}  // namespace

// flags_ is declared before companions_, so it is bound before companions_ is built from it;
// reordering those members would break this.
DesktopParts::DesktopParts(AppHandle& apps, Clock& clock)
    : apps_(apps), clock_(clock), flags_(companion_flags()), companions_(flags_, fatal) {}

CompanionWindows& DesktopParts::companions() {
    return companions_;
}

std::optional<IslandLayout> DesktopParts::layout_island(const Platform& platform, Side side) {
    return pluvo::layout_island(*platform.shell, platform.desktop, flags_, side);
}

std::optional<std::string> DesktopParts::start_pet(std::shared_ptr<App> app,
                                                   Receiver<PetCommand> commands,
                                                   const pet::PetStart& start) {
    return start_desktop_pet(std::move(app), std::move(commands), start, flags_, fatal);
}

std::optional<std::string> DesktopParts::build_tray(App& app) {
    return build_app_tray(app, apps_);
}

void DesktopParts::set_autostart(App& app, bool launchAtLogin) {
    pluvo::set_autostart(app, launchAtLogin);
}

void DesktopParts::apply_shortcut(App& app, bool hotkey, const KeyCombination& combo) {
    App* target = &app;
    // The job gets the App by pointer and its own copy of the combination; whatever apply_shortcut
    // returns is dropped.
    run_shortcut_job(app, [target, hotkey, combo] {
        (void)pluvo::apply_shortcut(*target, hotkey, std::nullopt, combo);
    });
}

std::optional<std::string> DesktopParts::start_engine(std::shared_ptr<App> app,
                                                      Receiver<Wake> wake) {
    return pluvo::start_engine(std::move(app), std::move(wake));
}

std::optional<std::string> DesktopParts::start_hit_test(std::shared_ptr<App> app) {
    return start_hit_thread(std::move(app), flags_);
}

std::optional<std::string> DesktopParts::start_updates(std::shared_ptr<App> app) {
    return start_update_thread(apps_, app->platform, updater_settings(app_config()));
}

void DesktopParts::seed_demo(AppState& state, const std::string& demo) {
    // The demo day is seeded relative to the local clock's Unix time at setup.
    prepare_demo(state, demo, clock_.local_now().unix);
}

std::optional<std::string> DesktopParts::start_demo(std::shared_ptr<App> app, std::string demo) {
    return start_demo_thread(std::move(app), std::move(demo));
}

}  // namespace pluvo

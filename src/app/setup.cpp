#include "app/setup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/apply_settings.h"
#include "app/companion_windows.h"
#include "app/crash_restart.h"
#include "app/dashboard_window.h"
#include "app/demo.h"
#include "app/panic.h"
#include "app/tray_setup.h"
#include "app/pet_desktop.h"
#include "engine/business_day.h"
#include "engine/engine.h"
#include "engine/sensors.h"
#include "island/companions.h"
#include "island/hit_test.h"
#include "island/placement.h"
#include "model/log_line.h"
#include "model/store_file.h"
#include "model/utf8.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "platform/threads.h"
#include "config/app_config.h"
#include "updater/update_thread.h"

namespace pluvo {

EnvReader process_env() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

SetupHooks default_setup_hooks(Clock& clock) {
    SetupHooks hooks;
    hooks.set_autostart = [](App& app, bool launchAtLogin) { set_autostart(app, launchAtLogin); };
    // A refused shortcut leaves the program without one until the user picks other keys.
    hooks.apply_shortcut = [](App& app, bool hotkey, const KeyCombination& combo) {
        App* target = &app;
        run_shortcut_job(app, [target, hotkey, combo] { (void)apply_shortcut(*target, hotkey, std::nullopt, combo); });
    };
    hooks.build_tray = [](App& app) { return build_app_tray(app); };
    hooks.start_engine = [](std::shared_ptr<App> app, Receiver<Wake> wake) {
        return start_engine(std::move(app), std::move(wake));
    };
    hooks.seed_demo = [&clock](AppState& state, const std::string& demo) {
        prepare_demo(state, demo, clock.local_now().unix);
    };
    hooks.start_demo_thread = [](std::shared_ptr<App> app, std::string demo) {
        return start_demo_thread(std::move(app), std::move(demo));
    };
    hooks.start_update_thread = [](std::shared_ptr<App> app) {
        return start_update_thread(app, updater_settings(app_config()));
    };
    hooks.layout_island = [](const Platform& p, Side side) {
        return layout_island(*p.shell, p.desktop, companion_flags(), side);
    };
    hooks.install_companions = [](App& app) {
        install_companions(app, std::make_shared<Companions>(
                                    companion_flags(), [](App& a, Settings s) { update_settings(a, std::move(s)); },
                                    [](const std::string& message) { panic(message); }));
    };
    hooks.start_pet_thread = [](std::shared_ptr<App> app, Receiver<PetCommand> commands, double spot,
                                PetEnergy energy, Side side) {
        const pet::PetStart start{spot, energy, side, pet::pet_walk_from_env()};
        return start_desktop_pet(
            std::move(app), std::move(commands), start, companion_flags(),
            [](App& a, Settings s) { update_settings(a, std::move(s)); },
            [](const std::string& message) { panic(message); });
    };
    hooks.update_visibility = [](App& app) {
        if (app.engineHooks.update_visibility) app.engineHooks.update_visibility(app);
    };
    hooks.start_hit_thread = [](std::shared_ptr<App> app) { return start_hit_thread(std::move(app), companion_flags()); };
    return hooks;
}

namespace {

// The values setup keeps from the store as loaded; later steps use these, not the live state.
struct Kept {
    bool onboarded;
    bool launchAtLogin;
    bool hideFromCapture;
    bool hotkey;
    Side islandSide;
    Side petSide;
    double petSpot;
    PetEnergy petEnergy;
    KeyCombination shortcut;
};

}  // namespace

Result<std::shared_ptr<App>> setup(const SetupEnv& env) {
    Shell& shell = *env.platform.shell;
    Threads& threads = *env.platform.threads;
    Clock& clock = *env.platform.clock;
    const SetupHooks& hooks = env.hooks;
    std::atomic<uint8_t>& restart_flag = env.restartFlag ? *env.restartFlag : restart_started();

    // 1. Process settings; both have no effect where the desktop lacks them.
    (void)shell.enable_power_throttling();
    (void)shell.register_for_restart();

    // 2. Data folder. Not created here: the first save creates it.
    const std::optional<std::string> data_env = env.env("PLUVO_DATA_DIR");
    std::filesystem::path data_dir;
    if (data_env) {
        data_dir = *data_env;
    } else if (auto folder = shell.app_data_folder()) {
        data_dir = *folder;
    } else {
        return make_error("the data folder cannot be determined");
    }

    // 3. From here on a fatal error leaves its report in the data folder.
    install_panic_hook(data_dir / "panic.log");

    // 4, 5. The store and the business day.
    const std::filesystem::path store_path = data_dir / "pluvo.json";
    AppState first;
    std::string set_aside;
    first.store = load_store(store_path, default_file_ops(), &set_aside);
    // The user sees the welcome flow again; whoever reads standard error learns why.
    if (!set_aside.empty()) eprint_line(set_aside);
    roll_over_day(first, clock.local_now());

    // 6. What later steps need from the store as it is now.
    const Settings& s = first.store.settings;
    const Kept kept{s.onboarded, s.launchAtLogin, s.hideFromCapture, s.hotkey,
                    s.islandSide, s.petSide,       s.petSpot,         s.petEnergy,
                    parse_stored_shortcut(s.shortcut)};

    // 7, 8. The companion windows, hidden until the visibility rules show them.
    if (auto error = shell.open_page_window(island_window_spec())) return make_error(*error);
    (void)shell.set_capture_protection("island", kept.hideFromCapture);
    if (!shell.find_window("pet")) {
        if (auto error = shell.open_page_window(pet_window_spec())) return make_error(*error);
    }
    (void)shell.set_capture_protection("pet", kept.hideFromCapture);

    // 9. Restart the program when a companion's page dies after its first minute.
    for (const char* label : {"island", "pet"}) {
        const Instant since = clock.instant_now();
        Shell* sh = &shell;
        Threads* th = &threads;
        Clock* cl = &clock;
        std::atomic<uint8_t>* flag = &restart_flag;
        const std::string name = label;
        (void)shell.post_to_main_thread(
            [sh, th, cl, flag, name, since] { register_crash_handler(*sh, *th, *cl, name, since, *flag); });
    }

    // 10. The island's first place; the default layout when the island cannot be placed.
    if (hooks.layout_island) {
        if (auto layout = hooks.layout_island(env.platform, kept.islandSide)) first.layout = *layout;
    }

    // 11-13. Channels and the App.
    auto [wake_tx, wake_rx] = wake_channel(clock);
    auto [pet_tx, pet_rx] = channel<PetCommand>(clock);
    auto app = std::make_shared<App>(env.platform, Store{}, store_path, std::move(wake_tx), std::move(pet_tx));
    app->state = std::move(first);
    app->packaged = detect_packaged(env.platform.sensors);
    app->systemPackage = detect_installed_by_package_manager(env.platform.sensors);
    app->engineHooks.open_dashboard = [sh = &shell, th = &threads](App&) { open_dashboard(*sh, *th); };
    app->actionHooks.show_dashboard = [sh = &shell](App&) { show_dashboard(*sh); };
    if (hooks.install_companions) hooks.install_companions(*app);

    shell.register_app_state(app);

    // 14. The pet thread; the program runs without pet movement when it cannot start.
    if (hooks.start_pet_thread) {
        (void)hooks.start_pet_thread(app, std::move(pet_rx), kept.petSpot, kept.petEnergy, kept.petSide);
    }

    // 15. The tray.
    if (hooks.build_tray) {
        if (auto error = hooks.build_tray(*app)) return make_error(*error);
    }

    // 16. First commit: always writes the store and publishes the first state.
    {
        StateGuard guard = lock_state(*app);
        save_and_publish(*app, app->state);
    }

    // 17, 18. Visibility, start at sign-in, the shortcut.
    if (hooks.update_visibility) hooks.update_visibility(*app);
    if (hooks.set_autostart) hooks.set_autostart(*app, kept.launchAtLogin);
    if (hooks.apply_shortcut) hooks.apply_shortcut(*app, kept.hotkey, kept.shortcut);

    // 19, 20. The engine and the hit test are required.
    if (hooks.start_engine) {
        if (auto error = hooks.start_engine(app, std::move(wake_rx))) return make_error(*error);
    }
    if (hooks.start_hit_thread) {
        if (auto error = hooks.start_hit_thread(app)) return make_error(*error);
    }

    // 21. Updates, only for a program the user installed by hand and runs for real: a package,
    // an app package or the system's, is updated by whoever installed it.
    const std::optional<std::string> demo = env.env("PLUVO_DEMO");
    if (!app->packaged && !app->systemPackage && !data_env && !demo && hooks.start_update_thread) {
        if (auto error = hooks.start_update_thread(app)) eprint_line("update: " + *error);
    }

    // 22. The demonstration, when its name reads as text.
    if (demo && is_valid_utf8(*demo)) {
        if (hooks.seed_demo) {
            StateGuard guard = lock_state(*app);
            hooks.seed_demo(app->state, *demo);
        }
        if (hooks.start_demo_thread) {
            if (hooks.start_demo_thread(app, *demo)) panic(std::string("failed to spawn thread"));
        }
    }

    // 23. The welcome flow.
    if (!kept.onboarded && !demo) show_dashboard(shell);

    return app;
}

}  // namespace pluvo

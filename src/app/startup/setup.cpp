#include "app/startup/setup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/app_actions.h"
#include "app/apply_settings.h"
#include "app/companion_windows.h"
#include "app/startup/crash_restart.h"
#include "app/dashboard_window.h"
#include "app/panic.h"
#include "engine/business_day.h"
#include "engine/commit.h"
#include "engine/readings.h"
#include "model/log_line.h"
#include "model/store_file.h"
#include "model/utf8.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo {

EnvReader process_env() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

namespace {

// The values setup keeps from the store as loaded; later steps use these, not the live state.
struct Kept {
    bool onboarded;
    bool launchAtLogin;
    bool hotkey;
    Side islandSide;
    Side petSide;
    double petSpot;
    PetEnergy petEnergy;
    KeyCombination shortcut;
};

Kept keep_from_store(const Settings& s) {
    return Kept{s.onboarded, s.launchAtLogin, s.hotkey,    s.islandSide,
                s.petSide,   s.petSpot,       s.petEnergy, parse_stored_shortcut(s.shortcut)};
}

// PLUVO_DATA_DIR, else the shell's per-user folder. Not created here: the first save does.
Result<std::filesystem::path> find_data_folder(Shell& shell,
                                               const std::optional<std::string>& data_env) {
    if (data_env) return std::filesystem::path(*data_env);
    if (auto folder = shell.app_data_folder()) return std::filesystem::path(*folder);
    return make_error("the data folder cannot be determined");
}

// The store as loaded, on the current business day.
AppState load_first_state(const std::filesystem::path& store_path, Clock& clock) {
    AppState first;
    std::string set_aside;
    first.store = load_store(store_path, default_file_ops(), &set_aside, &first.storeKeeping);
    // The user sees the welcome flow again; whoever reads standard error learns why.
    if (!set_aside.empty()) eprint_line(set_aside);
    roll_over_day(first, clock.local_now());
    return first;
}

// The island and the pet windows, hidden until the visibility rules show them. The stored
// hideFromCapture is kept but does nothing: X11 cannot keep a window out of a screen capture.
std::optional<std::string> open_companion_windows(Shell& shell) {
    if (auto error = shell.open_page_window(island_window_spec())) return error;
    if (!shell.find_window("pet")) {
        if (auto error = shell.open_page_window(pet_window_spec())) return error;
    }
    return std::nullopt;
}

// The program starts again when a companion's page dies after its first minute.
void watch_companion_pages(Shell& shell, Threads& threads, Clock& clock,
                           std::atomic<uint8_t>& restart_flag) {
    for (const char* label : {"island", "pet"}) {
        const Instant since = clock.instant_now();
        Shell* sh = &shell;
        Threads* th = &threads;
        Clock* cl = &clock;
        std::atomic<uint8_t>* flag = &restart_flag;
        const std::string name = label;
        (void)shell.post_to_main_thread([sh, th, cl, flag, name, since] {
            register_crash_handler(*sh, *th, *cl, name, since, *flag);
        });
    }
}

// What the program takes from its environment, read once here and handed to who needs it.
struct FromEnv {
    std::optional<std::string> dataDir;  // PLUVO_DATA_DIR
    std::optional<std::string> demo;     // PLUVO_DEMO: a demonstration, named when it is text
    bool noAutostart;                    // PLUVO_NO_AUTOSTART
    bool petWalk;                        // PLUVO_PET_WALK: the pet paces to and fro, never sleeps
};

FromEnv read_env(const EnvReader& env) {
    return FromEnv{env("PLUVO_DATA_DIR"), env("PLUVO_DEMO"),
                   env("PLUVO_NO_AUTOSTART").has_value(), env("PLUVO_PET_WALK").has_value()};
}

// The App over the first state, with its channels' sending ends and the parts it calls.
std::shared_ptr<App> make_app(const Platform& platform, const FromEnv& from_env, AppState first,
                              const std::filesystem::path& store_path, Sender<Wake> wake,
                              Sender<PetCommand> pets, CompanionWindows& companions) {
    auto app =
        std::make_shared<App>(platform, Store{}, store_path, std::move(wake), std::move(pets),
                              AppParts{app_actions(), companions, shell_dashboard(), store_file_writer()});
    {
        StateGuard guard = lock_state(*app);  // no other thread has the App yet
        app->state = std::move(first);
    }
    app->packaged = detect_packaged(platform.sensors);
    app->systemPackage = detect_installed_by_package_manager(platform.sensors);
    app->demo = from_env.demo.has_value();
    app->noAutostart = from_env.noAutostart;
    return app;
}

// Always writes the store and publishes the first state.
void first_commit(App& app) {
    StateGuard guard = lock_state(app);
    save_and_publish(app, app.state);
}

// Only for a program the user installed by hand and runs for real: a package, an app package
// or the system's, is updated by whoever installed it.
bool updates_wanted(const App& app, bool ownDataFolder, bool demo) {
    return !app.packaged && !app.systemPackage && !ownDataFolder && !demo;
}

// The demonstration, when its name reads as text.
void start_demonstration(ProgramParts& parts, const std::shared_ptr<App>& app,
                         const std::string& demo) {
    if (!is_valid_utf8(demo)) return;
    {
        StateGuard guard = lock_state(*app);
        parts.seed_demo(app->state, demo);
    }
    if (parts.start_demo(app, demo)) panic(std::string("failed to spawn thread"));
}

}  // namespace

Result<std::shared_ptr<App>> setup(const SetupEnv& env) {
    Shell& shell = *env.platform.shell;
    Clock& clock = *env.platform.clock;
    ProgramParts& parts = env.parts;
    const FromEnv from_env = read_env(env.env);

    Result<std::filesystem::path> data_dir = find_data_folder(shell, from_env.dataDir);
    if (!data_dir) return make_error(data_dir.error());
    // From here on a fatal error leaves its report in the data folder.
    install_panic_hook(*data_dir / "panic.log");

    const std::filesystem::path store_path = *data_dir / "pluvo.json";
    AppState first = load_first_state(store_path, clock);
    const Kept kept = keep_from_store(first.store.settings);

    if (auto error = open_companion_windows(shell)) return make_error(*error);
    watch_companion_pages(shell, *env.platform.threads, clock,
                          env.restartFlag ? *env.restartFlag : restart_started());
    // The default layout when the island cannot be placed.
    if (auto layout = parts.layout_island(env.platform, kept.islandSide)) first.layout = *layout;

    auto [wake_tx, wake_rx] = wake_channel(clock);
    auto [pet_tx, pet_rx] = channel<PetCommand>(clock);
    std::shared_ptr<App> app = make_app(env.platform, from_env, std::move(first), store_path,
                                        std::move(wake_tx), std::move(pet_tx), parts.companions());
    env.apps.set(app);

    (void)parts.start_pet(
        app, std::move(pet_rx),
        pet::PetStart{kept.petSpot, kept.petEnergy, kept.petSide, from_env.petWalk});
    if (auto error = parts.build_tray(*app)) return make_error(*error);
    first_commit(*app);
    app->companions.update_visibility(*app);
    parts.set_autostart(*app, kept.launchAtLogin);
    parts.apply_shortcut(*app, kept.hotkey, kept.shortcut);
    if (auto error = parts.start_engine(app, std::move(wake_rx))) return make_error(*error);
    if (auto error = parts.start_hit_test(app)) return make_error(*error);
    if (updates_wanted(*app, from_env.dataDir.has_value(), app->demo)) {
        if (auto error = parts.start_updates(app)) eprint_line("update: " + *error);
    }
    if (from_env.demo) start_demonstration(parts, app, *from_env.demo);
    // The welcome flow.
    if (!kept.onboarded && !app->demo) show_dashboard(shell);
    return app;
}

}  // namespace pluvo

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/app_state.h"
#include "model/records.h"
#include "model/result.h"
#include "platform/channel.h"
#include "platform/global_shortcut.h"
#include "platform/platform.h"
#include "platform/shell.h"

namespace pluvo {

// Reads an environment variable; a variable that is set but empty reads as "".
using EnvReader = std::function<std::optional<std::string>(const char* name)>;
EnvReader process_env();

// What setup starts or calls besides the core. An empty hook is a part not built into this
// program yet, and setup goes on without it.
struct SetupHooks {
    // Places the island for a side; nothing when the island window is missing.
    std::function<std::optional<IslandLayout>(const Platform&, Side)> layout_island;
    // Gives the App its companions: peeks, visibility, the island's place, mode and drag.
    std::function<void(App&)> install_companions;
    std::function<std::optional<std::string>(std::shared_ptr<App>, Receiver<PetCommand>, double petSpot,
                                             PetEnergy, Side petSide)>
        start_pet_thread;
    // Builds the tray icon and menu and stores its holder in the App.
    std::function<std::optional<std::string>(App&)> build_tray;
    std::function<void(App&)> update_visibility;
    std::function<void(App&, bool launchAtLogin)> set_autostart;
    std::function<void(App&, bool hotkey, const KeyCombination&)> apply_shortcut;
    std::function<std::optional<std::string>(std::shared_ptr<App>, Receiver<Wake>)> start_engine;
    std::function<std::optional<std::string>(std::shared_ptr<App>)> start_hit_thread;
    std::function<std::optional<std::string>(std::shared_ptr<App>)> start_update_thread;
    // Seeds the demonstration under the state lock (the caller holds it).
    std::function<void(AppState&, const std::string& demo)> seed_demo;
    std::function<std::optional<std::string>(std::shared_ptr<App>, std::string demo)> start_demo_thread;
};

struct SetupEnv {
    Platform platform;  // clock, threads and shell are required
    EnvReader env;
    SetupHooks hooks;
    std::atomic<uint8_t>* restartFlag = nullptr;  // nullptr: the process-wide flag
};

// The hooks of everything built into this program so far. `clock` outlives the hooks.
SetupHooks default_setup_hooks(Clock& clock);

// Runs once on the main thread before the first event: process settings, data folder, panic
// hook, store, the companion windows (hidden), the App (registered with the shell), the worker
// threads, the first commit, and the welcome flow. The error text ends the program.
Result<std::shared_ptr<App>> setup(const SetupEnv& env);

}  // namespace pluvo

#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/app_parts.h"
#include "engine/app_state.h"
#include "model/records.h"
#include "model/result.h"
#include "pet/pet_thread.h"
#include "platform/channel.h"
#include "platform/global_shortcut.h"
#include "platform/platform.h"
#include "platform/shell.h"

namespace pluvo {

// Reads an environment variable; a variable that is set but empty reads as "".
using EnvReader = std::function<std::optional<std::string>(const char* name)>;
// The process's own environment: main hands it to setup, which alone reads it, once.
EnvReader process_env();

// The parts the program is made of besides the engine's state, as setup builds and starts
// them: each with what it is given. The program's own are DesktopParts (app/startup/desktop_parts.h);
// a test hands in its own to see the order.
class ProgramParts {
  public:
    virtual ~ProgramParts() = default;

    // The island and the pet windows, as the App drives them; lives as long as the parts.
    virtual CompanionWindows& companions() = 0;
    // Places the island for a side; nothing when the island window is missing.
    virtual std::optional<IslandLayout> layout_island(const Platform& platform, Side side) = 0;
    // Starts the pet on its own thread with its command channel and where it starts; the
    // error text when it cannot (the program then runs without pet movement).
    virtual std::optional<std::string> start_pet(std::shared_ptr<App> app,
                                                 Receiver<PetCommand> commands,
                                                 const pet::PetStart& start) = 0;
    // Builds the tray icon and menu and stores its holder in the App; no tray on a desktop
    // without one. The error text ends setup.
    virtual std::optional<std::string> build_tray(App& app) = 0;
    // Brings start at sign-in in line with the stored setting.
    virtual void set_autostart(App& app, bool launchAtLogin) = 0;
    // Registers the global shortcut when it is on; a refused one leaves the program without
    // one until the user picks other keys.
    virtual void apply_shortcut(App& app, bool hotkey, const KeyCombination& combo) = 0;
    // Starts the reminder engine on its wake channel; the error text ends setup.
    virtual std::optional<std::string> start_engine(std::shared_ptr<App> app,
                                                    Receiver<Wake> wake) = 0;
    // Starts the hit test of the companion windows; the error text ends setup.
    virtual std::optional<std::string> start_hit_test(std::shared_ptr<App> app) = 0;
    // Starts the update thread; its error text is only reported.
    virtual std::optional<std::string> start_updates(std::shared_ptr<App> app) = 0;
    // Seeds the demonstration under the state lock (the caller holds it).
    virtual void seed_demo(AppState& state, const std::string& demo) = 0;
    // Starts the demonstration's script; not being able to is fatal.
    virtual std::optional<std::string> start_demo(std::shared_ptr<App> app, std::string demo) = 0;
};

struct SetupEnv {
    Platform platform;  // clock, threads and shell are required
    // PLUVO_DATA_DIR, PLUVO_DEMO, PLUVO_NO_AUTOSTART and PLUVO_PET_WALK, read once by setup.
    EnvReader env;
    ProgramParts& parts;
    // Where setup registers the App for the page commands, the shortcut and the exit step.
    AppHandle& apps;
    std::atomic<uint8_t>* restartFlag = nullptr;  // nullptr: the process-wide flag
};

// Runs once on the main thread before the first event: data folder, panic hook, store, the
// companion windows (hidden), the App (registered in `apps`), the parts' threads, the first
// commit, and the welcome flow. The error text ends the program.
Result<std::shared_ptr<App>> setup(const SetupEnv& env);

}  // namespace pluvo

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/startup/setup.h"
#include "island/companion_flags.h"
#include "island/companions.h"

namespace pluvo {

class Clock;

// The parts of the program on a desktop: the island and the pet over the process-wide
// companion flags, the tray, start at sign-in, the global shortcut, the engine, the hit
// test, the updater and the demonstration. Lives as long as the App.
class DesktopParts final : public ProgramParts {
  public:
    // `apps` is where the tray and the update thread find the App; `clock` seeds the demonstration.
    DesktopParts(AppHandle& apps, Clock& clock);

    CompanionWindows& companions() override;
    std::optional<IslandLayout> layout_island(const Platform& platform, Side side) override;
    std::optional<std::string> start_pet(std::shared_ptr<App> app, Receiver<PetCommand> commands,
                                         const pet::PetStart& start) override;
    std::optional<std::string> build_tray(App& app) override;
    void set_autostart(App& app, bool launchAtLogin) override;
    void apply_shortcut(App& app, bool hotkey, const KeyCombination& combo) override;
    std::optional<std::string> start_engine(std::shared_ptr<App> app, Receiver<Wake> wake) override;
    std::optional<std::string> start_hit_test(std::shared_ptr<App> app) override;
    std::optional<std::string> start_updates(std::shared_ptr<App> app) override;
    void seed_demo(AppState& state, const std::string& demo) override;
    std::optional<std::string> start_demo(std::shared_ptr<App> app, std::string demo) override;

  private:
    AppHandle& apps_;
    Clock& clock_;
    CompanionFlags& flags_;
    Companions companions_;
};

}  // namespace pluvo

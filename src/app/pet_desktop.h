#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/app_state.h"
#include "island/companion_flags.h"
#include "island/companions.h"
#include "pet/pet_thread.h"
#include "platform/desktop.h"

namespace pluvo {

// The pet's environment on a desktop: the shell's part (time, chance, the window by label,
// showing and hiding, events) plus the pointer, the monitors, the window's rectangle, the
// hit test's flag and box and the two settings threads. Used only by the pet thread.
class DesktopPetEnvironment final : public pet::ShellPetEnvironment {
public:
    DesktopPetEnvironment(Shell& shell, Clock& clock, Threads& threads, Desktop& desktop, CompanionFlags& flags,
                          SettingsUpdater update);

    pet::Point cursor() override;
    bool primary_button_down() override;
    pet::WorkArea work_area_at(double x, double y) override;
    void set_window_rect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void set_takes_input(bool on) override;
    void set_hit_box(const pet::HitBox& box) override;
    void store_pet_place(Side side, double spot) override;
    void store_pet_place_and_hello(Side side, double spot) override;

private:
    // One pointer reading serves the cursor and the button of the same step.
    PointerReading pointer();
    void start_place(Side side, double spot, bool hello);

    Threads& threads_;
    Desktop& desktop_;
    CompanionFlags& flags_;
    SettingsUpdater update_;
    std::optional<uint64_t> handle_;
    std::optional<PointerReading> last_;
    Instant lastAt_;
};

// Starts "pluvo-pet" for the App on its desktop; the error text when it cannot.
std::optional<std::string> start_desktop_pet(std::shared_ptr<App> app, Receiver<PetCommand> commands, double spot,
                                             PetEnergy energy, Side side);

}  // namespace pluvo

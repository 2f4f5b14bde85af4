#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/app_state.h"
#include "island/companion_flags.h"
#include "island/companions.h"
#include "pet/pet.h"
#include "pet/pet_thread.h"
#include "platform/desktop.h"

namespace pluvo {

class Threads;

// The pet's environment on the desktop: the pointer and the monitors from the Desktop, the
// pet window moved and sized through it (the calls never wait for the main thread), the hit
// test's flag and box, and the short threads that store where the user put the pet.
//
// Called from the pet thread only, so it keeps its small memory without a lock.
class DesktopPetEnvironment final : public pet::ShellPetEnvironment {
public:
    using Fatal = std::function<void(const std::string&)>;

    // `app` is the one whose settings the pet's place is stored in; `window` is the pet
    // window's native handle when already known; `desktop` may be null (no pointer, zero work
    // areas: the pet then stays where it is).
    DesktopPetEnvironment(App& app, Shell& shell, Clock& clock, Threads& threads, Desktop* desktop,
                          CompanionFlags& flags, std::optional<uint64_t> window, Fatal fatal);

    pet::Point cursor() override;
    bool primary_button_down() override;
    WorkArea work_area_at(double x, double y) override;
    bool find_window() override;
    void set_window_rect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void set_takes_input(bool on) override;
    void set_hit_box(const HitBox& box) override;
    void store_pet_place(Side side, double spot) override;
    void store_pet_place_and_hello(Side side, double spot) override;

private:
    void start_place(Side side, double spot, bool hello);

    App& app_;
    Threads& threads_;
    Desktop* desktop_;
    CompanionFlags& flags_;
    std::optional<uint64_t> window_;
    Fatal fatal_;
    // The last pointer reading that succeeded: a failed one keeps the cursor where it was.
    PointerReading pointer_{};
    // The window is put back on top when its size changes and at least once a second while
    // it moves, not on every step of a walk.
    std::optional<WindowBox> lastBox_;
    std::optional<Instant> lastRaise_;
};

// Starts "pluvo-pet" for the App on the desktop: the pet window's handle is fetched here (on
// the main thread, where the shell answers at once). The error text when the thread cannot
// start; the program then runs without pet movement.
std::optional<std::string> start_desktop_pet(std::shared_ptr<App> app, Receiver<PetCommand> commands,
                                             pet::PetStart start, CompanionFlags& flags,
                                             DesktopPetEnvironment::Fatal fatal);

}  // namespace pluvo

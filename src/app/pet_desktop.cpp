/*
 * Connects the pet thread to the real desktop. DesktopPetEnvironment adds the pointer, the work
 * areas, the pet window's rectangle and the shared hit-test flag and box to the shell's
 * environment. start_desktop_pet builds one of these and hands it to the pet thread. A pointer
 * reading is reused within a 4 ms step so that the cursor and the button agree. The window handle
 * is looked up until it is found and then kept.
 */
#include "app/pet_desktop.h"

#include <chrono>

#include "app/apply_settings.h"
#include "app/panic.h"
#include "island/placement.h"
#include "island/visibility.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo {
namespace {

// Readings closer together than this belong to one step of the pet.
constexpr Duration kSameStep = std::chrono::milliseconds(4);

}  // namespace

DesktopPetEnvironment::DesktopPetEnvironment(Shell& shell, Clock& clock, Threads& threads, Desktop& desktop,
                                             CompanionFlags& flags, SettingsUpdater update)
    : ShellPetEnvironment(shell, clock), threads_(threads), desktop_(desktop), flags_(flags), update_(std::move(update)) {}

PointerReading DesktopPetEnvironment::pointer() {
    const Instant now = clock_.instant_now();
    // For example, calls at 0 ms and 3 ms share one reading, and a call at 4 ms reads again. The
    // very first call always reads.
    if (!last_ || now - lastAt_ >= kSameStep) {
        // A failed reading is the origin with the button up, as the hit test takes it.
        last_ = desktop_.read_pointer().value_or(PointerReading{});
        lastAt_ = now;
    }
    return *last_;
}

pet::Point DesktopPetEnvironment::cursor() {
    const PointerReading p = pointer();
    return pet::Point{static_cast<double>(p.x), static_cast<double>(p.y)};
}

bool DesktopPetEnvironment::primary_button_down() { return pointer().primaryHeld; }

pet::WorkArea DesktopPetEnvironment::work_area_at(double x, double y) {
    const WorkArea w = pluvo::work_area_at(&desktop_, x, y);
    return pet::WorkArea{w.left, w.top, w.right, w.bottom, w.scale};
}

void DesktopPetEnvironment::set_window_rect(int32_t x, int32_t y, int32_t width, int32_t height) {
    // While the pet window has no native handle, each move is dropped and the lookup is tried
    // again on the next call.
    if (!handle_) handle_ = shell_.native_window_handle("pet");
    if (!handle_) return;
    // A width or height below 1 is raised to 1, and the window is raised after every move.
    desktop_.place_window(*handle_, WindowBox{x, y, width < 1 ? 1 : width, height < 1 ? 1 : height});
    desktop_.raise_window(*handle_);
}

// This is an atomic store, so other threads read the flag without a lock.
void DesktopPetEnvironment::set_takes_input(bool on) { flags_.petTakesInput.store(on); }

void DesktopPetEnvironment::set_hit_box(const pet::HitBox& box) {
    // The box is written under the lock from lock_pet_hit_box, so a reader holding that lock never
    // sees half a box.
    std::unique_lock lock = lock_pet_hit_box(flags_);
    flags_.petHitBox = PetHitBox{box.present, box.x0, box.y0, box.x1, box.y1};
}

void DesktopPetEnvironment::start_place(Side side, double spot, bool hello) {
    // start_pet_place returns an error text when its thread cannot start, and that is fatal.
    // Saving the place runs on that thread, not on the pet thread.
    if (auto error = start_pet_place(shell_, threads_, update_, side, spot, hello)) {
        panic("failed to spawn thread: " + *error);
    }
}

void DesktopPetEnvironment::store_pet_place(Side side, double spot) { start_place(side, spot, false); }

void DesktopPetEnvironment::store_pet_place_and_hello(Side side, double spot) { start_place(side, spot, true); }

std::optional<std::string> start_desktop_pet(std::shared_ptr<App> app, Receiver<PetCommand> commands, double spot,
                                             PetEnergy energy, Side side) {
    const Platform& p = app->platform;
    // All four parts are dereferenced below, so a missing one is reported as an error text
    // instead.
    if (p.shell == nullptr || p.clock == nullptr || p.threads == nullptr || p.desktop == nullptr) {
        return std::string("no desktop for the pet");
    }
    // The environment keeps references to these platform parts and not to the App, so those parts
    // must outlive the pet thread.
    auto env = std::make_shared<DesktopPetEnvironment>(*p.shell, *p.clock, *p.threads, *p.desktop, companion_flags(),
                                                       [](App& a, Settings s) { update_settings(a, std::move(s)); });
    return pet::start_pet_thread(*p.threads, std::move(env), std::move(commands),
                                 pet::PetStart{spot, energy, side, pet::pet_walk_from_env()});
}

}  // namespace pluvo

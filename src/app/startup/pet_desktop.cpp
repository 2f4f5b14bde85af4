#include "app/startup/pet_desktop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "island/companion_visibility.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo {
namespace {

constexpr Duration kRaiseEvery = std::chrono::seconds(1);

// A screen coordinate for a monitor lookup: the pixel that holds the point, saturated; NaN
// (a pet record that went wrong) asks about the origin rather than failing.
int32_t to_pixel(double v) {
    if (std::isnan(v)) return 0;
    const double f = std::floor(v);
    if (f <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (f >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(f);
}

}  // namespace

DesktopPetEnvironment::DesktopPetEnvironment(App& app, Shell& shell, Clock& clock, Threads& threads,
                                             Desktop* desktop, CompanionFlags& flags, std::optional<uint64_t> window,
                                             Fatal fatal)
    : ShellPetEnvironment(shell, clock),
      app_(app),
      threads_(threads),
      desktop_(desktop),
      flags_(flags),
      window_(window),
      fatal_(std::move(fatal)) {}

pet::Point DesktopPetEnvironment::cursor() {
    if (desktop_ != nullptr) {
        if (const std::optional<PointerReading> reading = desktop_->read_pointer()) pointer_ = *reading;
    }
    return pet::Point{static_cast<double>(pointer_.x), static_cast<double>(pointer_.y)};
}

bool DesktopPetEnvironment::primary_button_down() {
    if (desktop_ == nullptr) return false;
    const std::optional<PointerReading> reading = desktop_->read_pointer();
    // A pointer that cannot be read (it went to another screen) holds nothing: a drag ends
    // instead of following a button nobody can see.
    if (!reading) return false;
    pointer_ = *reading;
    return reading->primaryHeld;
}

WorkArea DesktopPetEnvironment::work_area_at(double x, double y) {
    if (desktop_ == nullptr) return WorkArea{};
    const std::optional<DesktopMonitor> m = desktop_->monitor_at(to_pixel(x), to_pixel(y));
    if (!m) return WorkArea{};
    // Backends never report a scale below 1; a value that is not a number counts as 1 too.
    const double scale = m->scale >= 1.0 ? m->scale : 1.0;
    return WorkArea{m->workLeft, m->workTop, m->workRight, m->workBottom, scale};
}

bool DesktopPetEnvironment::find_window() {
    // The window lives from setup to the end of the process: once known, the handle stays
    // good, and the pet thread need not ask the main thread again.
    if (!window_) window_ = shell_.native_window_handle("pet");
    return window_.has_value();
}

void DesktopPetEnvironment::set_window_rect(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!window_ || desktop_ == nullptr) return;
    const WindowBox box{x, y, width, height};
    desktop_->place_window(*window_, box);
    const Instant now = clock_.instant_now();
    const bool resized = !lastBox_ || lastBox_->width != width || lastBox_->height != height;
    if (resized || !lastRaise_ || now - *lastRaise_ >= kRaiseEvery) {
        desktop_->raise_window(*window_);
        lastRaise_ = now;
    }
    lastBox_ = box;
}

// The hit test reads both; a sleeping one is woken only by a change.
void DesktopPetEnvironment::set_takes_input(bool on) {
    if (flags_.petTakesInput.exchange(on) != on && desktop_ != nullptr) desktop_->wake_pointer_follower();
}

void DesktopPetEnvironment::set_hit_box(const HitBox& box) {
    bool changed = false;
    {
        std::unique_lock lock = lock_pet_hit_box(flags_);
        changed = flags_.petHitBox != box;
        flags_.petHitBox = box;
    }
    if (changed && desktop_ != nullptr) desktop_->wake_pointer_follower();
}

void DesktopPetEnvironment::start_place(Side side, double spot, bool hello) {
    if (const std::optional<std::string> error = start_pet_place(app_, threads_, side, spot, hello)) {
        if (fatal_) fatal_("failed to spawn thread: " + *error);
    }
}

void DesktopPetEnvironment::store_pet_place(Side side, double spot) { start_place(side, spot, false); }

void DesktopPetEnvironment::store_pet_place_and_hello(Side side, double spot) { start_place(side, spot, true); }

std::optional<std::string> start_desktop_pet(std::shared_ptr<App> app, Receiver<PetCommand> commands,
                                             pet::PetStart start, CompanionFlags& flags,
                                             DesktopPetEnvironment::Fatal fatal) {
    if (!app || app->platform.shell == nullptr || app->platform.clock == nullptr || app->platform.threads == nullptr) {
        return std::string("failed to spawn thread pluvo-pet: no shell");
    }
    const Platform& p = app->platform;
    const std::optional<uint64_t> window = p.shell->native_window_handle("pet");
    auto env = std::make_shared<DesktopPetEnvironment>(*app, *p.shell, *p.clock, *p.threads, p.desktop, flags,
                                                       window, std::move(fatal));
    return pet::start_pet_thread(*p.threads, std::move(env), std::move(commands), start);
}

}  // namespace pluvo

/*
 * Holds monitors, the pointer, window boxes, click-through flags and a text log of window calls,
 * all under one mutex. The interface's window operations log themselves and take effect at once;
 * the scripting methods change the same state without logging, so the log shows only what the code
 * under test asked for. Monitor choice goes through primary_of and nearest_monitor over the
 * current list.
 */
#include "platform/sim/sim_desktop.h"

#include <utility>

namespace pluvo::sim {

DesktopMonitor SimDesktop::standard_monitor() {
    DesktopMonitor m;
    m.left = 0;
    m.top = 0;
    m.width = 1920;
    m.height = 1080;
    m.workLeft = 0;
    m.workTop = 0;
    m.workRight = 1920;
    m.workBottom = 1040;
    m.scale = 1.0;
    m.primary = true;
    return m;
}

// Starts with the standard monitor, so a test that never calls set_monitors still has a primary
// one.
SimDesktop::SimDesktop() : monitors_{standard_monitor()} {}

std::optional<DesktopMonitor> SimDesktop::primary_monitor() {
    std::lock_guard lock(mutex_);
    const DesktopMonitor* m = primary_of(monitors_.data(), monitors_.size());
    // No monitor chosen, for instance after set_monitors with an empty list, reads as no monitor.
    if (m == nullptr) return std::nullopt;
    return *m;
}

std::optional<DesktopMonitor> SimDesktop::monitor_at(int32_t x, int32_t y) {
    std::lock_guard lock(mutex_);
    const DesktopMonitor* m = nearest_monitor(monitors_.data(), monitors_.size(), x, y);
    if (m == nullptr) return std::nullopt;
    return *m;
}

std::optional<PointerReading> SimDesktop::read_pointer() {
    std::lock_guard lock(mutex_);
    // Counted before the failure check, so failed reads count too.
    ++pointer_reads_;
    if (pointer_fails_) return std::nullopt;
    return pointer_;
}

std::optional<WindowBox> SimDesktop::window_box(uint64_t window) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

void SimDesktop::place_window(uint64_t window, WindowBox box) {
    std::lock_guard lock(mutex_);
    calls_.push_back("place " + std::to_string(window) + " " + std::to_string(box.x) + "," + std::to_string(box.y) +
                     " " + std::to_string(box.width) + "x" + std::to_string(box.height));
    // Logged first, then the box replaces any earlier one or makes the window known.
    windows_[window] = box;
}

void SimDesktop::move_window(uint64_t window, int32_t x, int32_t y) {
    std::lock_guard lock(mutex_);
    calls_.push_back("move " + std::to_string(window) + " " + std::to_string(x) + "," + std::to_string(y));
    // A window never placed or added gets a default box here, with only x and y set, and
    // window_box then finds it.
    WindowBox& box = windows_[window];
    box.x = x;
    box.y = y;
}

void SimDesktop::raise_window(uint64_t window) {
    std::lock_guard lock(mutex_);
    // Only logged: no stacking order is kept.
    calls_.push_back("raise " + std::to_string(window));
}

std::optional<std::string> SimDesktop::set_click_through(uint64_t window, bool through) {
    std::lock_guard lock(mutex_);
    calls_.push_back("click_through " + std::to_string(window) + (through ? " on" : " off"));
    // Always succeeds; the last setting is what click_through() reports.
    click_through_[window] = through;
    return std::nullopt;
}

void SimDesktop::set_monitors(std::vector<DesktopMonitor> monitors) {
    std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

void SimDesktop::set_pointer(int32_t x, int32_t y, bool held) {
    std::lock_guard lock(mutex_);
    pointer_ = PointerReading{x, y, held};
}

void SimDesktop::set_button(bool held) {
    std::lock_guard lock(mutex_);
    // Keeps the position, changing only the button.
    pointer_.primaryHeld = held;
}

void SimDesktop::fail_pointer(bool failing) {
    std::lock_guard lock(mutex_);
    pointer_fails_ = failing;
}

void SimDesktop::wake_pointer_follower() {
    std::lock_guard lock(mutex_);
    // Only counted; nothing is woken.
    ++follower_wakes_;
}

std::size_t SimDesktop::follower_wakes() const {
    std::lock_guard lock(mutex_);
    return follower_wakes_;
}

std::size_t SimDesktop::pointer_reads() const {
    std::lock_guard lock(mutex_);
    return pointer_reads_;
}

void SimDesktop::add_window(uint64_t window, WindowBox box) {
    std::lock_guard lock(mutex_);
    // Not logged, unlike place_window, so a test's setup stays out of calls().
    windows_[window] = box;
}

void SimDesktop::remove_window(uint64_t window) {
    std::lock_guard lock(mutex_);
    // The window's click-through flag is kept.
    windows_.erase(window);
}

std::optional<bool> SimDesktop::click_through(uint64_t window) const {
    std::lock_guard lock(mutex_);
    auto it = click_through_.find(window);
    if (it == click_through_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> SimDesktop::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> SimDesktop::take_calls() {
    std::lock_guard lock(mutex_);
    // Empties the log, so a later check sees only calls made after this one.
    return std::exchange(calls_, {});
}

}  // namespace pluvo::sim

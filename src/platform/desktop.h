#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace pluvo {

// One monitor, in physical pixels of the virtual screen.
struct DesktopMonitor {
    // The monitor's full rectangle.
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The part of it not taken by panels and docks (right and bottom exclusive); the whole
    // monitor when the desktop does not say.
    double workLeft = 0;
    double workTop = 0;
    double workRight = 0;
    double workBottom = 0;
    // Physical pixels per device-independent pixel; never below 1.
    double scale = 1.0;
    bool primary = false;

    friend bool operator==(const DesktopMonitor&, const DesktopMonitor&) = default;
};

// The pointer in physical screen pixels and whether the primary button is down (the button
// the user's mapping makes the primary one).
struct PointerReading {
    int32_t x = 0;
    int32_t y = 0;
    bool primaryHeld = false;

    friend bool operator==(const PointerReading&, const PointerReading&) = default;
};

// A window's outer rectangle in physical screen pixels.
struct WindowBox {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const WindowBox&, const WindowBox&) = default;
};

// A monitor's work area (the screen without panels and docks; right and bottom exclusive)
// in physical pixels, and that monitor's scale: physical pixels per device-independent
// pixel, never below 1. A failed query gives a zero area with scale 1.
struct WorkArea {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double scale = 1.0;
};

// The part of a window that takes the mouse, physical pixels from the window's top-left
// corner (right and bottom exclusive). `present` false: no box is set, and whoever reads it
// falls back to its own default.
struct HitBox {
    bool present = false;
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    friend bool operator==(const HitBox&, const HitBox&) = default;
};

// The desktop around the companion windows: monitors, the pointer, and the companions'
// geometry and input. Windows are named by their native handle (Shell::native_window_handle),
// which callers fetch once and keep.
//
// Every call may be made from any thread and none waits for the main thread: monitor and
// window geometry come from caches the backend keeps current; the pointer is read on the
// calling thread's own connection; moves and sizes are handed to the main thread, where
// only the latest request of each window is carried out.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The primary monitor (or the first one when none is marked primary); nothing when the
    // desktop has no monitor at all.
    virtual std::optional<DesktopMonitor> primary_monitor() = 0;
    // The monitor that holds the point, or else the one nearest to it.
    virtual std::optional<DesktopMonitor> monitor_at(int32_t x, int32_t y) = 0;

    // One reading of the pointer and the primary button; nothing when it cannot be read.
    virtual std::optional<PointerReading> read_pointer() = 0;
    // Said once by a thread that reads the pointer steadily for the rest of its life: the
    // backend may then answer its readings from what it hears of the pointer instead of asking
    // each time. Other threads ask each time.
    virtual void follow_pointer() {}
    // Said by that thread between its readings: blocks it until the pointer may have moved or a
    // button may have changed, or wake_pointer_follower() was called since the last wait. A
    // pointer moved by another client (a warp) makes no input event: with `warp_check`, the
    // backend asks for the pointer at that interval and a changed answer ends the wait too.
    // Returns at once when such a change is already pending, and always when the backend
    // cannot tell (the caller then reads at its own pace).
    virtual void wait_for_pointer(std::optional<std::chrono::milliseconds> warp_check) { (void)warp_check; }
    // Ends that wait from any thread: something the follower reads besides the pointer changed.
    // The backend calls it itself when a window's box or the monitors change.
    virtual void wake_pointer_follower() {}

    // The window's last known rectangle; nothing for a window that is unknown (yet) or gone.
    virtual std::optional<WindowBox> window_box(uint64_t window) = 0;
    // Moves and sizes the window; never blocks. A later request replaces one not yet done.
    virtual void place_window(uint64_t window, WindowBox box) = 0;
    // Moves the window, keeping its size; never blocks, latest wins as above.
    virtual void move_window(uint64_t window, int32_t x, int32_t y) = 0;
    // Puts the window on top of the stacking order; never blocks.
    virtual void raise_window(uint64_t window) = 0;
    // true: the mouse passes through the whole window; false: the window takes it again.
    virtual std::optional<std::string> set_click_through(uint64_t window, bool through) = 0;
};

}  // namespace pluvo

namespace pluvo {

// Shared by the backends. The monitor of `monitors[0..count)` that holds the point, else the
// one whose rectangle is nearest to it; nullptr when count is 0.
const DesktopMonitor* nearest_monitor(const DesktopMonitor* monitors, std::size_t count, int32_t x, int32_t y);

// The primary one of `monitors[0..count)`, or the first; nullptr when count is 0.
const DesktopMonitor* primary_of(const DesktopMonitor* monitors, std::size_t count);

// Sets the monitor's work area to its intersection with the rectangle; the whole monitor when
// they do not meet (a work area of another monitor says nothing about this one).
void clip_work_area(DesktopMonitor& monitor, double left, double top, double right, double bottom);

}  // namespace pluvo

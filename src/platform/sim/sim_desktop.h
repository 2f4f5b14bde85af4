#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace pluvo::sim {

// A scripted desktop: monitors, the pointer and the button are set by the test; window
// moves and sizes take effect at once and are logged ("place 2 720,0 480x182", "raise 2",
// "click_through 2 on").
class SimDesktop final : public Desktop {
public:
    SimDesktop();

    std::optional<DesktopMonitor> primary_monitor() override;
    std::optional<DesktopMonitor> monitor_at(int32_t x, int32_t y) override;
    std::optional<PointerReading> read_pointer() override;
    std::optional<WindowBox> window_box(uint64_t window) override;
    void place_window(uint64_t window, WindowBox box) override;
    void move_window(uint64_t window, int32_t x, int32_t y) override;
    void raise_window(uint64_t window) override;
    std::optional<std::string> set_click_through(uint64_t window, bool through) override;
    void wake_pointer_follower() override;

    // ---- Scripting ----
    // One 1920 x 1080 primary monitor at scale 1 whose work area ends 40 pixels above its
    // bottom, as with a panel at the bottom.
    static DesktopMonitor standard_monitor();
    void set_monitors(std::vector<DesktopMonitor> monitors);
    void set_pointer(int32_t x, int32_t y, bool held = false);
    void set_button(bool held);
    // Makes pointer reads fail (true) or succeed again (false).
    void fail_pointer(bool failing);
    std::size_t pointer_reads() const;
    // How often the pointer's follower was woken.
    std::size_t follower_wakes() const;
    // A window the desktop knows, as it would after the window was built.
    void add_window(uint64_t window, WindowBox box);
    void remove_window(uint64_t window);
    std::optional<bool> click_through(uint64_t window) const;
    std::vector<std::string> calls() const;
    std::vector<std::string> take_calls();

private:
    mutable std::mutex mutex_;
    std::vector<DesktopMonitor> monitors_;
    PointerReading pointer_;
    bool pointer_fails_ = false;
    std::size_t pointer_reads_ = 0;
    std::size_t follower_wakes_ = 0;
    std::map<uint64_t, WindowBox> windows_;
    std::map<uint64_t, bool> click_through_;
    std::vector<std::string> calls_;
};

}  // namespace pluvo::sim

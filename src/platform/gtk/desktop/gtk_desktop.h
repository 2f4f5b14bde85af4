#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace pluvo::gtk {

// The desktop on X11 under GTK 3.
//
// Monitors come from XRandR (with its primary flag), their work areas from the root's
// _NET_WORKAREA clipped to each monitor, the scale from Xft.dpi over 96 and GDK's own scale.
// The main thread reads them at start and again on every change the server announces, and
// other threads read the cached copy.
//
// The pointer and click-through go over a connection of the calling thread's own (opened on
// its first use), so the hit-test, drag and pet threads never queue behind the main loop.
// Moves and sizes are carried out by GTK on the main thread; each window has one pending
// request that later requests overwrite, so a fast mover never piles up work.
class GtkDesktop final : public Desktop {
public:
    // Call on the main thread once GTK is initialised.
    static std::unique_ptr<GtkDesktop> create();
    ~GtkDesktop() override;

    std::optional<DesktopMonitor> primary_monitor() override;
    std::optional<DesktopMonitor> monitor_at(int32_t x, int32_t y) override;
    std::optional<PointerReading> read_pointer() override;
    void follow_pointer() override;
    std::optional<WindowBox> window_box(uint64_t window) override;
    void place_window(uint64_t window, WindowBox box) override;
    void move_window(uint64_t window, int32_t x, int32_t y) override;
    void raise_window(uint64_t window) override;
    std::optional<std::string> set_click_through(uint64_t window, bool through) override;

    // ---- Main thread ----
    void refresh_monitors();
    void window_configured(uint64_t window, WindowBox box);
    void window_gone(uint64_t window);
    void apply_pending(uint64_t window);

private:
    GtkDesktop() = default;

    struct Pending {
        std::optional<WindowBox> box;
        std::optional<std::pair<int32_t, int32_t>> position;
        bool raise = false;
        bool posted = false;
    };
    struct Tracked {
        std::optional<WindowBox> box;
        bool watching = false;  // a main-thread job connects to the window's signals
    };

    void watch(uint64_t window);  // main thread
    void request(uint64_t window, const Pending& change);
    double gdk_scale() const;

    std::mutex mutex_;
    std::vector<DesktopMonitor> monitors_;  // copied under mutex_, never reallocated by readers
    std::map<uint64_t, Tracked> windows_;
    std::map<uint64_t, Pending> pending_;
};

}  // namespace pluvo::gtk

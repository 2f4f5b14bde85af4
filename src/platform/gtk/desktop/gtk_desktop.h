#pragma once

#include <chrono>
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
// The main thread reads them at start and again on every change the server announces (RandR's
// screen and monitor notices, the root's RESOURCE_MANAGER and work area), and other threads
// read the cached copy. Without a settings daemon, a new Xft.dpi is also handed to GTK, so
// the pages draw at the scale the windows have.
//
// The thread that follows the pointer sleeps in wait_for_pointer on its raw input events and an
// eventfd that wake_pointer_follower writes; a window box or the monitors changing write it too.
//
// Without a window manager, a normal window raised over a companion is answered by raising the
// companions again at once; with one, the stacking is left to it.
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
    void wait_for_pointer(std::optional<std::chrono::milliseconds> warp_check) override;
    void wake_pointer_follower() override;
    std::optional<WindowBox> window_box(uint64_t window) override;
    void place_window(uint64_t window, WindowBox box) override;
    void move_window(uint64_t window, int32_t x, int32_t y) override;
    void raise_window(uint64_t window) override;
    std::optional<std::string> set_click_through(uint64_t window, bool through) override;

    // ---- Main thread ----
    void refresh_monitors();
    // The root's resources changed: hands a new Xft.dpi to GTK when no settings daemon does.
    void follow_resources();
    void window_configured(uint64_t window, WindowBox box);
    void window_gone(uint64_t window);
    void apply_pending(uint64_t window) { apply(window, 0); }
    // Looks again whether a window manager runs (it keeps the stacking when one does).
    void follow_window_manager();
    // Raises the companions over a window put above them, soon and once for a burst.
    void restack_soon();
    // The window is one of those placed or watched here (the companions).
    bool is_companion(unsigned long window);

private:
    GtkDesktop() = default;

    struct Pending {
        std::optional<WindowBox> box;
        std::optional<std::pair<int32_t, int32_t>> position;
        bool raise = false;
        bool posted = false;
        // A shrink held until the window's content has caught up (window_settle.h): the number of
        // that wait, 0 when none runs.
        uint64_t settling = 0;
    };
    struct Tracked {
        std::optional<WindowBox> box;
        bool watching = false;  // a main-thread job connects to the window's signals
    };

    void watch(uint64_t window);  // main thread
    // Applies the window's pending request (main thread). `settled`: the number of the wait for
    // its content that just ended, 0 when none did.
    void apply(uint64_t window, uint64_t settled);
    void request(uint64_t window, const Pending& change);
    void set_box(uint64_t window, std::optional<WindowBox> box);
    double gdk_scale() const;
    void restack_now();  // main thread

    static constexpr int kRestackGapMs = 40;

    std::mutex mutex_;
    std::vector<DesktopMonitor> monitors_;  // copied under mutex_, never reallocated by readers
    std::map<uint64_t, Tracked> windows_;
    std::map<uint64_t, Pending> pending_;
    int wake_fd_ = -1;  // wakes the pointer's follower
    // Main thread only.
    unsigned long wm_check_ = 0;
    bool watching_stacking_ = false;
    unsigned restack_source_ = 0;
    int64_t last_restack_us_ = 0;
    uint64_t last_settle_ = 0;
    // Ends with this object: a wait for a window's content that ends later does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pluvo::gtk

#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace pluvo::gtk {

// Some windows show content that is drawn elsewhere and can lag behind what it was told (a web
// page drawn by its own process). When such a window shrinks, what it shows until its content
// is drawn again is the last frame, kept where it was on the screen: a frame that is behind
// shows the wrong thing in the smaller window (a landing pet still drawn up in its fall, above
// the window it lands in). The owner of such a window sets a WindowSettle on it, as GObject data
// under kWindowSettleKey; the desktop asks it before it makes a shown window smaller and applies
// the shrink when the content has caught up.
class WindowSettle {
public:
    virtual ~WindowSettle() = default;
    // Calls `done` once, on the main thread, when the window's content has drawn everything it
    // was told before this call, or after a bounded wait if it does not answer. Never calls it
    // from inside this call.
    virtual void settle(GtkWidget* window, std::function<void()> done) = 0;
};

inline constexpr const char* kWindowSettleKey = "pluvo-window-settle";

inline WindowSettle* window_settle_of(GtkWidget* window) {
    return static_cast<WindowSettle*>(g_object_get_data(G_OBJECT(window), kWindowSettleKey));
}

}  // namespace pluvo::gtk

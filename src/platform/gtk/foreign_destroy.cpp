#include "platform/gtk/foreign_destroy.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <utility>

#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // XESetWireToError; it also defines min and max, which nothing here uses
#include <gdk/gdkx.h>
#undef min
#undef max

#include "platform/panic.h"

namespace pluvo::gtk {
namespace {

std::function<void(GtkWidget*)>& destroyed_handler() {
    static auto* handler = new std::function<void(GtkWidget*)>;
    return *handler;
}

// Called by Xlib for these errors before any error handler: False drops the error.
Bool drop_error(Display*, XErrorEvent*, xError*) { return False; }

void on_gdk_event(GdkEvent* event, gpointer) {
    // GDK raises this only for a window it did not destroy itself.
    GtkWidget* gone = nullptr;
    if (event->type == GDK_DESTROY && event->any.window != nullptr) {
        gpointer widget = nullptr;
        gdk_window_get_user_data(event->any.window, &widget);
        if (widget != nullptr && GTK_IS_WINDOW(widget)) gone = GTK_WIDGET(g_object_ref(widget));
    }
    gtk_main_do_event(event);
    if (gone == nullptr) return;
    guard_boundary([&] {
        if (destroyed_handler()) destroyed_handler()(gone);
    });
    g_object_unref(gone);
}

std::function<void()>& display_lost_handler() {
    static auto* handler = new std::function<void()>;
    return *handler;
}

int on_display_lost(Display*) {
    static std::atomic<bool> taken{false};
    thread_local bool ending_here = false;
    if (ending_here) _exit(1);
    if (taken.exchange(true)) {
        for (;;) ::pause();  // the thread that came first ends the process
    }
    ending_here = true;
    guard_boundary([] {
        if (display_lost_handler()) display_lost_handler()();
    });
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

void end_when_display_lost(std::function<void()> ending) {
    display_lost_handler() = std::move(ending);
    // One handler for every connection of the process: GDK's, and the ones the desktop's
    // threads open for themselves.
    (void)XSetIOErrorHandler(on_display_lost);
}

void survive_foreign_destroy(std::function<void(GtkWidget* window)> on_destroyed) {
    destroyed_handler() = std::move(on_destroyed);
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    (void)XESetWireToError(xdisplay, BadWindow, drop_error);
    (void)XESetWireToError(xdisplay, BadDrawable, drop_error);
    (void)XESetWireToError(xdisplay, BadPixmap, drop_error);
    int major = 0, first_event = 0, first_error = 0;
    if (XQueryExtension(xdisplay, "RENDER", &major, &first_event, &first_error)) {
        (void)XESetWireToError(xdisplay, first_error + 1, drop_error);  // BadPicture, after BadPictFormat
    }
    gdk_event_handler_set(on_gdk_event, nullptr, nullptr);
}

}  // namespace pluvo::gtk

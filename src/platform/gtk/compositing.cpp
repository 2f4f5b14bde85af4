/*
 * Warns once on standard error when the default screen lacks a compositing manager, rechecking
 * after a short grace period before speaking.
 */
#include "platform/gtk/compositing.h"

#include <gtk/gtk.h>

#include "model/log_line.h"

namespace pluvo::gtk {
namespace {

constexpr guint kGraceSeconds = 3;

bool composited() {
    GdkScreen* screen = gdk_screen_get_default();
    // A missing screen counts as composited, so nothing is printed without one.
    return screen == nullptr || gdk_screen_is_composited(screen);
}

gboolean check_again(gpointer) {
    if (!composited()) {
        eprint_line(
            "display: no compositing manager runs, so the island and the pet show black boxes where they "
            "should be clear; install and start one (for instance Debian's picom), or use a desktop that "
            "composites its windows");
    }
    // One-shot: the timeout source is removed after this single recheck.
    return G_SOURCE_REMOVE;
}

}  // namespace

void say_if_not_composited() {
    if (composited()) return;
    g_timeout_add_seconds(kGraceSeconds, check_again, nullptr);
}

}  // namespace pluvo::gtk

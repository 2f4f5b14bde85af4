#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace pluvo::gtk {

// Any X client may destroy our windows (XDestroyWindow). Until GDK has seen it, GDK, cairo and
// the web view still address the window that is gone and what was drawn to it, and GDK's X
// error handler ends the whole process on the first such error (also inside its error traps).
// From this call on, the errors that only say that a window, pixmap or picture is no longer
// there are dropped on GDK's connection; every other error goes to GDK as before. GTK handles
// the destruction as a close of that window, and then calls `on_destroyed` with its widget.
void survive_foreign_destroy(std::function<void(GtkWidget* window)> on_destroyed);

// Any X client may also cut our connection to the display (xkill), and the server may end. Xlib
// then calls its I/O error handler, whose return ends the process, and GDK's ends it with
// nothing said that the program could act on. From this call on, the first thread to meet a
// lost connection runs `ending` (one line, the store saved) and the process ends with code 1;
// any other thread that meets it meanwhile waits for that end, and a lost connection met inside
// `ending` ends the process at once.
void end_when_display_lost(std::function<void()> ending);

}  // namespace pluvo::gtk

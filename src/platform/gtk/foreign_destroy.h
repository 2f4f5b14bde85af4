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

}  // namespace pluvo::gtk

#pragma once

#include <glib.h>
#include <sys/types.h>

#include <vector>

namespace pluvo::gtk {

// The signals that end the program as its quit does: SIGTERM, SIGINT and SIGHUP.
// Blocked before any thread starts, so that every thread inherits them blocked and one that
// comes early waits instead of killing the process unsaved; the main loop takes them once it
// runs (unblock_exit_signals on the main thread, after their handlers are in place).
void block_exit_signals();
void unblock_exit_signals();

// The processes whose parent is this process.
std::vector<pid_t> child_processes();

// After the program re-executed itself, the children of the image before (the web processes)
// are still ours: they end on their own, and this collects each one as it does, through a child
// watch on `context` (no timer), so none stays a zombie.
void reap_inherited_children(GMainContext* context);

}  // namespace pluvo::gtk

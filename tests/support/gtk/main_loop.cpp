/*
 * Pumps the default GLib context until `done` holds, with a 60-second timeout source that only
 * sets a flag.
 */
#include "support/gtk/main_loop.h"

#include <glib.h>

namespace pluvo::testing {

bool run_main_loop_until(const std::function<bool()>& done) {
    bool expired = false;
    const guint ceiling = g_timeout_add_seconds(
        60,
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
    // The timeout removes itself once it fires, so only an unfired one is removed here.
    if (!expired) g_source_remove(ceiling);
    return done();
}

}  // namespace pluvo::testing

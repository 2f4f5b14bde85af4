#pragma once

#include <webkit2/webkit2.h>

namespace pluvo::gtk {

// What the web engine costs while the program sits in the background. Nothing of ours is drawn
// with GL (the pages render in software), so neither GDK nor WebKit's side of this process gets
// to load the GL drivers, and the web processes start without the JavaScript tiers and the
// frequent memory polling a browser wants.

// Before the display opens (gtk_init): the process environment is still ours alone.
void prepare_lean_engine();

// The web context of the program's pages: ephemeral (nothing kept on disk), its memory watched
// rarely. Call after gtk_init.
WebKitWebContext* new_lean_web_context();

}  // namespace pluvo::gtk

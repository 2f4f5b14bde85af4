#pragma once

#include <webkit2/webkit2.h>

namespace pluvo::gtk {

// What the web engine costs while the program sits in the background, and how it draws. Unless the
// views are composited, nothing of ours is drawn with GL (the pages render in software), so
// neither GDK nor WebKit's side of this process gets to load the GL drivers; the web processes
// always start without the JavaScript tiers and the frequent memory polling a browser wants.

// How the transparent companion views reach the screen.
enum class DrawingPath {
    // WebKit paints the views without compositing, and each partial draw of a transparent view
    // is followed by a whole repaint (page_windows.cpp). No GL anywhere.
    repaint,
    // WebKit composites the views' layers with GL and hands the view what changed. Drawn by a
    // GPU this is the cheap path; on software GL (llvmpipe) it costs memory and the X server's
    // time, so it is chosen only where a GPU's render node can be opened.
    composited,
    // Composited, and WebKit hands over only the part of each frame that changed
    // (UseDamagingInformationForCompositing).
    composited_damage,
};

// Chosen once, on first call; PLUVO_DRAWING=repaint, composited or composited-damage picks one by
// hand (to compare them on one machine).
DrawingPath drawing_path();

// Before the display opens (gtk_init): the process environment is still ours alone.
void prepare_lean_engine();

// The settings every view shares: hardware acceleration as the drawing path wants it.
void apply_drawing_path(WebKitSettings* settings);

// The web context of the program's pages: ephemeral (nothing kept on disk), its memory watched
// rarely. Call after gtk_init.
WebKitWebContext* new_lean_web_context();

}  // namespace pluvo::gtk

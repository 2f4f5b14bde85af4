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
    // is followed by a whole repaint (page_windows.cpp). No GL anywhere, the least memory, but a
    // moving pet shows old copies of itself until the repaint lands.
    repaint,
    // WebKit composites the views' layers with GL (painting them on the CPU where no GPU's render
    // node opens) and hands each frame over whole. The one path that shows no stale frame: the
    // program's choice on every machine.
    composited,
    // Composited, and WebKit hands over only what changed (UseDamagingInformationForCompositing).
    // Cheaper, but on WebKitGTK 2.50 a card that popped in vanishes again at the next small
    // change; kept only to compare.
    composited_damage,
};

// Chosen once, on first call; PLUVO_DRAWING=repaint, composited or composited-damage picks one by
// hand (bench/process/drawing.sh compares them).
DrawingPath drawing_path();

// Before the display opens (gtk_init): the process environment is still ours alone.
void prepare_lean_engine();

// The settings every view shares: hardware acceleration as the drawing path wants it.
void apply_drawing_path(WebKitSettings* settings);

// The web context of the program's pages: ephemeral (nothing kept on disk), its memory watched
// rarely. Call after gtk_init.
WebKitWebContext* new_lean_web_context();

}  // namespace pluvo::gtk

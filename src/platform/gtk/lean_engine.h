#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace pluvo::gtk {

// What the web engine costs while the program sits in the background, and how it draws: the web
// processes start without the JavaScript tiers and the frequent memory polling a browser wants,
// and, with no GPU, with as few threads woken per frame as keep a dragged pet smooth.

// How the views reach the screen. WebKit composites every view's layers with GL (painting them on
// the CPU where no GPU's render node opens): without compositing, WebKitGTK 2.50 keeps stale
// pixels in transparent views.
enum class DrawingPath {
    // The pet's view hands over only what changed in each frame (WebKit's damage tracking); its
    // page keeps each frame whole where that matters (web/src/pet/wholeFrames.ts). Every other
    // view hands over whole frames. The program's choice on every machine.
    pet_changes,
    // Every view hands over only what changed: WebKitGTK 2.50 wipes the island's view at its
    // first blink with it. Kept only to compare.
    every_view_changes,
    // Every view hands over whole frames: kept only to compare.
    whole_frames,
};

// Chosen once, on first call; PLUVO_DRAWING=whole picks whole frames for every view and
// PLUVO_DRAWING=changes only what changed for every view (bench/process/drawing.sh compares them).
DrawingPath drawing_path();

// Before the display opens (gtk_init): the process environment is still ours alone.
void prepare_lean_engine();

// The settings of a view showing this page (its file name), as the drawing path wants them.
void apply_drawing_path(WebKitSettings* settings, std::string_view page);

// The web context of the program's pages: ephemeral (nothing kept on disk), its memory watched
// rarely. Call after gtk_init.
WebKitWebContext* new_lean_web_context();

}  // namespace pluvo::gtk

/*
 * Builds the descriptions of the two companion windows from one shared template. Only the label,
 * the page and the size differ between them.
 */
#include "app/companion_windows.h"

namespace pluvo {
namespace {

// The title, the flags and the hidden start are the same for every companion, so a change here
// reaches the island and the pet alike.
WindowSpec companion(const char* label, const char* page, double width, double height) {
    WindowSpec window;
    window.label = label;
    window.page = page;
    window.title = "Pluvo";
    window.width = width;
    window.height = height;
    window.resizable = false;
    window.visible = false;
    window.transparent = true;
    window.decorations = false;
    window.alwaysOnTop = true;
    window.focused = false;
    window.focusable = false;
    window.allWorkspaces = true;
    window.skipTaskbar = true;
    return window;
}

}  // namespace

WindowSpec island_window_spec() { return companion("island", "island.html", 240, 40); }
WindowSpec pet_window_spec() { return companion("pet", "pet.html", 136, 124); }

}  // namespace pluvo

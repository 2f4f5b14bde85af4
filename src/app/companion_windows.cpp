#include "app/companion_windows.h"

namespace pluvo {
namespace {

WindowSpec companion(const char* label, const char* page, double width, double height) {
    WindowSpec spec;
    spec.label = label;
    spec.page = page;
    spec.title = "Pluvo";
    spec.width = width;
    spec.height = height;
    spec.resizable = false;
    spec.visible = false;
    spec.transparent = true;
    spec.decorations = false;
    spec.alwaysOnTop = true;
    spec.focused = false;
    spec.focusable = false;
    spec.allWorkspaces = true;
    spec.skipTaskbar = true;
    return spec;
}

}  // namespace

WindowSpec island_window_spec() { return companion("island", "island.html", 240, 40); }
WindowSpec pet_window_spec() { return companion("pet", "pet.html", 136, 124); }

}  // namespace pluvo

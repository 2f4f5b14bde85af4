#include "platform/gtk/x_display.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace pluvo::gtk {

std::optional<std::string> x_display_missing() {
    // GTK opens the display DISPLAY names, and nothing else: the same is tried here.
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr) return std::string("no X display: DISPLAY is not set");
    if (*name == '\0') return std::string("no X display: DISPLAY is empty");
    Display* display = XOpenDisplay(name);
    if (display == nullptr) return "no X display: cannot open DISPLAY=\"" + std::string(name) + "\"";
    XCloseDisplay(display);
    return std::nullopt;
}

}  // namespace pluvo::gtk

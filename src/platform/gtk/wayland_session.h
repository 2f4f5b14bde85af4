#pragma once

#include <optional>
#include <string>

namespace pluvo::gtk {

// Whether the desktop session is a Wayland one: XDG_SESSION_TYPE says so, or a Wayland
// display is named. Our windows still go through X (XWayland) there.
bool wayland_session();

// Makes GTK open an X11 display whatever the session: placement, stacking, click-through and
// the pointer that the companions rely on exist only there. Call before GTK starts, while
// the process has one thread (it sets the environment the web processes inherit). A
// GDK_BACKEND other than x11 is overridden; the answer is the line that says so.
std::optional<std::string> use_x11_backend();

}  // namespace pluvo::gtk

#include "platform/gtk/wayland_session.h"

#include <gdk/gdk.h>

#include <cstdlib>
#include <string_view>

namespace pluvo::gtk {

bool wayland_session() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type != nullptr && std::string_view(type) == "wayland") return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display != nullptr && *display != '\0';
}

std::optional<std::string> use_x11_backend() {
    std::optional<std::string> said;
    const char* asked = std::getenv("GDK_BACKEND");
    if (asked != nullptr && std::string_view(asked) != "x11") {
        said = std::string("pluvo: GDK_BACKEND=") + asked +
               " is overridden: Pluvo's windows need X11 (XWayland in a Wayland session)";
    }
    // The web processes start GTK of their own and take the backend from the environment: on
    // Wayland they would warn about a seat that our X11 windows never have.
    setenv("GDK_BACKEND", "x11", 1);
    gdk_set_allowed_backends("x11");
    return said;
}

}  // namespace pluvo::gtk

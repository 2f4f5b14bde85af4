#pragma once

#include <optional>
#include <string>

namespace pluvo::gtk {

// Why no X display opens, as the one line to show ("no X display: ..." with what was tried);
// nothing when the display DISPLAY names answers. Pluvo's windows exist only on X, so without
// one there is nothing to start: a sign-in start before the display is up, or a mistyped
// DISPLAY, is told and ends quietly rather than as a crash.
std::optional<std::string> x_display_missing();

}  // namespace pluvo::gtk

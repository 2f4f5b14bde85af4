#pragma once

#include "platform/shell.h"

namespace pluvo {

// The extra browser arguments of every page window.
inline constexpr const char* kBrowserArgs =
    "--disable-gpu --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";

WindowSpec with_browser_args(WindowSpec spec);

// The island and the pet: hidden at first, transparent, frameless, on top of everything, never
// focused, on every desktop, off the taskbar.
WindowSpec island_window_spec();
WindowSpec pet_window_spec();

}  // namespace pluvo

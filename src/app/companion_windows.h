#pragma once

#include "platform/shell.h"

namespace pluvo {

// The island and the pet: hidden at first, transparent, frameless, on top of everything, never
// focused, on every desktop, off the taskbar.
WindowSpec island_window_spec();
WindowSpec pet_window_spec();

}  // namespace pluvo

#pragma once

#include "platform/tray.h"

namespace pluvo {

inline constexpr uint32_t kTrayIconSize = 32;

// The tray's jar, 32 x 32: a rounded outline (dark on a light desktop, white on a dark one),
// water up to `progress` (clamped to 0..1; a thin layer always shows), blue or, when thirsty,
// coral, and a straw that stands upright or droops when thirsty. Straight-alpha RGBA; fully
// transparent pixels are exactly 0, 0, 0, 0. Pure; never fails.
TrayImage draw_tray_icon(double progress, bool thirsty, bool light);

// Where the water's surface lies in the jar's 18-unit design space for a progress: 14.18 when
// empty, 4.5 when full.
float water_surface_y(double progress);

}  // namespace pluvo

#pragma once

#include <optional>
#include <utility>

#include "engine/app_state.h"
#include "island/companion_flags.h"
#include "platform/desktop.h"
#include "platform/shell.h"

namespace pluvo {

// The primary monitor's full rectangle in physical pixels and its scale. A failed query
// gives a zero rectangle and scale 1.
struct PrimaryMonitor {
    double scale = 1.0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
};

PrimaryMonitor primary_monitor(Desktop* desktop);
// The work area of the monitor nearest the point; NaN reads as 0, values beyond 32 bits
// stick to the range's ends.
WorkArea work_area_at(Desktop* desktop, double x, double y);

// The layout the pages get for a side: the size table's column for it.
IslandLayout island_layout_for(Side side);
// (width, height) in DIP that the state takes inside the window.
std::pair<double, double> island_state_size(const IslandLayout& layout, IslandMode mode);
// The window's size in DIP: the largest state on each axis.
std::pair<double, double> island_window_size(const IslandLayout& layout);

// Where the island window goes for a side, in physical pixels. Pure.
WindowBox island_window_box(Side side, const PrimaryMonitor& monitor, const WorkArea& primary_work);

// The island's geometry for a side, and its window moved and sized there unless a drag
// runs. Nothing when the island window does not exist.
std::optional<IslandLayout> layout_island(Shell& shell, Desktop* desktop, CompanionFlags& flags, Side side);

}  // namespace pluvo

/*
 * Works out where the island window sits and how large it is. A side picks a fixed size table,
 * with left and right sharing one and every other side using the other. The window is as large as
 * the biggest of the collapsed, peek and expanded states on each axis. It is scaled from DIP by
 * the primary monitor's scale and placed either at the work area's left edge, centred vertically,
 * or at the monitor's top, centred horizontally. layout_island applies this to the real window,
 * moving it only while no drag holds it.
 */
#include "island/placement.h"

#include <algorithm>
#include <cmath>

#include "model/saturate.h"

namespace pluvo {
namespace {

bool is_left_column(Side side) { return side == Side::left || side == Side::right; }

bool finite(double v) { return std::isfinite(v); }

// Values beyond int32 stick to its ends; island_window_box passes its int64 sums through this.
int32_t clamp32(int64_t v) { return saturate_int<int32_t>(v); }

}  // namespace

PrimaryMonitor primary_monitor(Desktop* desktop) {
    PrimaryMonitor out;
    if (desktop == nullptr) return out;
    const std::optional<DesktopMonitor> m = desktop->primary_monitor();
    if (!m) return out;
    out.left = m->left;
    out.top = m->top;
    out.width = m->width;
    out.height = m->height;
    // A scale that is not a number, or below 1, counts as 1.
    out.scale = m->scale >= 1.0 && finite(m->scale) ? m->scale : 1.0;
    return out;
}

WorkArea work_area_at(Desktop* desktop, double x, double y) {
    WorkArea out;
    if (desktop == nullptr) return out;
    const std::optional<DesktopMonitor> m = desktop->monitor_at(saturate_cast<int32_t>(x), saturate_cast<int32_t>(y));
    if (!m) return out;
    // Any non-finite edge returns the default WorkArea whole rather than a partly filled one.
    if (!finite(m->workLeft) || !finite(m->workTop) || !finite(m->workRight) || !finite(m->workBottom)) return out;
    out.left = m->workLeft;
    out.top = m->workTop;
    // A work area turned inside out reads as empty, never negative.
    out.right = std::max(m->workLeft, m->workRight);
    // A workTop of 300 with a workBottom of 100 gives bottom 300, a height of 0.
    out.bottom = std::max(m->workTop, m->workBottom);
    // NaN fails the >= test and infinity fails finite, so both, like 0.5, read as scale 1.
    out.scale = m->scale >= 1.0 && finite(m->scale) ? m->scale : 1.0;
    return out;
}

IslandLayout island_layout_for(Side side) {
    IslandLayout layout;
    layout.platform = "linux";
    layout.side = side;
    if (is_left_column(side)) {
        layout.collapsed = {40, 100};
        layout.peek = {232, 86};
        layout.expanded = {232, 236};
    } else {
        layout.collapsed = {196, 34};
        layout.peek = {440, 90};
        layout.expanded = {460, 182};
    }
    return layout;
}

std::pair<double, double> island_state_size(const IslandLayout& layout, IslandMode mode) {
    const IslandSize& size = mode == IslandMode::expanded ? layout.expanded
                             : mode == IslandMode::peek   ? layout.peek
                                                          : layout.collapsed;
    // The shoulders add to the long axis: height for a left or right column, width across the top,
    // where the gap also adds height.
    if (is_left_column(layout.side)) return {size.w, size.h + 2 * layout.shoulder};
    return {size.w + 2 * layout.shoulder, size.h + layout.gap};
}

std::pair<double, double> island_window_size(const IslandLayout& layout) {
    double w = 0;
    double h = 0;
    // For the top table, leaving shoulder and gap aside, this gives width 460 and height 182, both
    // from expanded; for the left table, width 232 and height 236.
    for (IslandMode mode : {IslandMode::collapsed, IslandMode::peek, IslandMode::expanded}) {
        const auto [sw, sh] = island_state_size(layout, mode);
        w = std::max(w, sw);
        h = std::max(h, sh);
    }
    return {w, h};
}

WindowBox island_window_box(Side side, const PrimaryMonitor& monitor, const WorkArea& work) {
    const auto [dip_w, dip_h] = island_window_size(island_layout_for(side));
    const int32_t w = saturate_cast<int32_t>(std::round(dip_w * monitor.scale));
    const int32_t h = saturate_cast<int32_t>(std::round(dip_h * monitor.scale));
    WindowBox box{0, 0, w, h};
    if (is_left_column(side)) {
        box.x = saturate_cast<int32_t>(work.left);
        // The work area's vertical middle, less half the height, centres the window; the
        // subtraction runs in int64 so it cannot wrap before clamp32.
        const int64_t middle = saturate_cast<int32_t>((work.top + work.bottom) * 0.5);
        box.y = clamp32(middle - h / 2);
    } else {
        // Centred on the monitor: a 1920-wide monitor at left 0 with a 500-pixel window gives x
        // 710. The int64 sum keeps a window wider than the monitor from wrapping.
        box.x = clamp32(static_cast<int64_t>(monitor.left) + (static_cast<int64_t>(monitor.width) - w) / 2);
        box.y = monitor.top;
    }
    return box;
}

std::optional<IslandLayout> layout_island(Shell& shell, Desktop* desktop, CompanionFlags& flags, Side side) {
    if (!shell.find_window("island")) return std::nullopt;
    IslandLayout layout = island_layout_for(side);
    const PrimaryMonitor monitor = primary_monitor(desktop);
    WorkArea work;
    // Only the column sides use the work area; the top side is placed from the monitor rectangle
    // alone, so it gets the default work area.
    if (is_left_column(side)) work = work_area_at(desktop, monitor.left, monitor.top);
    const WindowBox box = island_window_box(side, monitor, work);
    const std::optional<uint64_t> handle = shell.native_window_handle("island");
    // A drag has grown the window over the work area: leave it alone until the drop.
    if (handle && desktop != nullptr && !flags.carryActive.load()) {
        desktop->place_window(*handle, box);
        desktop->raise_window(*handle);
    }
    // The layout comes back even when the window was not moved, so the state follows the side
    // while a drag runs or no handle is known.
    return layout;
}

}  // namespace pluvo

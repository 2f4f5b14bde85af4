/*
 * Geometry helpers shared by the desktop backends: finding the monitor that holds or is nearest to
 * a point, finding the primary monitor, and clipping a reported work area to its monitor. Each
 * works on a plain array of DesktopMonitor and returns a pointer into it, or nullptr when the
 * array is empty.
 */
#include "platform/desktop.h"

#include <algorithm>
#include <limits>

namespace pluvo {
namespace {

// Squared distance from the point to the rectangle; 0 inside it.
double distance2(const DesktopMonitor& m, int32_t x, int32_t y) {
    const double px = x;
    const double py = y;
    const double left = m.left;
    const double top = m.top;
    const double right = left + m.width;
    const double bottom = top + m.height;
    // Right and bottom are exclusive. For a monitor at left 0 with width 1920, x = 1920 gives dx 1
    // and x = -5 gives dx 5.
    const double dx = px < left ? left - px : (px >= right ? px - right + 1 : 0);
    const double dy = py < top ? top - py : (py >= bottom ? py - bottom + 1 : 0);
    return dx * dx + dy * dy;
}

}  // namespace

const DesktopMonitor* nearest_monitor(const DesktopMonitor* monitors, std::size_t count, int32_t x, int32_t y) {
    const DesktopMonitor* best = nullptr;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < count; ++i) {
        const double d = distance2(monitors[i], x, y);
        // The strict comparison keeps the first of equally near monitors, so a point inside two
        // overlapping monitors goes to the earlier one.
        if (d < best_d) {
            best_d = d;
            best = &monitors[i];
        }
    }
    return best;
}

const DesktopMonitor* primary_of(const DesktopMonitor* monitors, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (monitors[i].primary) return &monitors[i];
    }
    return count > 0 ? &monitors[0] : nullptr;
}

void clip_work_area(DesktopMonitor& m, double left, double top, double right, double bottom) {
    const double ml = m.left;
    const double mt = m.top;
    const double mr = ml + m.width;
    const double mb = mt + m.height;
    const double l = std::max(ml, left);
    const double t = std::max(mt, top);
    const double r = std::min(mr, right);
    const double b = std::min(mb, bottom);
    // Also false for NaN bounds.
    if (l < r && t < b) {
        m.workLeft = l;
        m.workTop = t;
        m.workRight = r;
        m.workBottom = b;
    } else {
        m.workLeft = ml;
        m.workTop = mt;
        m.workRight = mr;
        m.workBottom = mb;
    }
}

}  // namespace pluvo

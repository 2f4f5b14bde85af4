#include "config/icon.h"

#include <algorithm>
#include <cmath>

namespace pluvo {
namespace {

// Inside test for a drop: a circle in the lower part joined to a point at the top.
bool inside_drop(double x, double y) {
    const double cx = 0.5, cy = 0.62, r = 0.3;
    const double dx = x - cx, dy = y - cy;
    if (dx * dx + dy * dy <= r * r) return true;
    if (y < 0.08 || y > cy) return false;
    // The sides run from the tip (0.5, 0.08) to the circle's tangent points.
    const double t = (y - 0.08) / (cy - 0.08);
    return std::abs(dx) <= t * r * 0.97;
}

}  // namespace

WindowIcon default_window_icon(int size) {
    if (size <= 0) size = 32;
    WindowIcon icon{size, size, std::vector<uint8_t>(static_cast<std::size_t>(size) * size * 4, 0)};
    constexpr int kSamples = 4;  // per axis, for smooth edges
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            int hits = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = (px + (sx + 0.5) / kSamples) / size;
                    const double y = (py + (sy + 0.5) / kSamples) / size;
                    hits += inside_drop(x, y) ? 1 : 0;
                }
            }
            const double shade = static_cast<double>(py) / size;  // lighter at the top
            uint8_t* p = &icon.rgba[(static_cast<std::size_t>(py) * size + px) * 4];
            p[0] = static_cast<uint8_t>(std::clamp(70.0 - 40.0 * shade, 0.0, 255.0));
            p[1] = static_cast<uint8_t>(std::clamp(190.0 - 60.0 * shade, 0.0, 255.0));
            p[2] = static_cast<uint8_t>(std::clamp(250.0 - 20.0 * shade, 0.0, 255.0));
            p[3] = static_cast<uint8_t>(hits * 255 / (kSamples * kSamples));
        }
    }
    return icon;
}

}  // namespace pluvo

#pragma once

#include <cstdint>
#include <vector>

namespace pluvo {

// A window icon as straight (not premultiplied) RGBA rows, top to bottom.
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// The program's default window icon at `size` pixels square: a water drop. Sizes that are
// not positive give the 32-pixel icon.
WindowIcon default_window_icon(int size = 32);

}  // namespace pluvo

// Writes the program's own icon (the drop it shows as its window icon) as a PNG of one size,
// for the icon theme: pluvo-render-icon <size> <file.png>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <size> <file.png>\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size <= 0 || size > 4096) {
        std::fprintf(stderr, "%s: bad size \"%s\"\n", argv[0], argv[1]);
        return 2;
    }
    const pluvo::WindowIcon icon = pluvo::default_window_icon(size);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, icon.width, icon.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo keeps premultiplied pixels in native-endian 32-bit words.
    for (int y = 0; y < icon.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < icon.width; ++x) {
            const uint8_t* p = &icon.rgba[(static_cast<std::size_t>(y) * icon.width + x) * 4];
            const uint32_t a = p[3];
            const auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[2], cairo_status_to_string(status));
        return 1;
    }
    return 0;
}

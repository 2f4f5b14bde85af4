/*
 * Draws the tray's jar icon with cairo and converts it to the tray's straight-alpha RGBA. Every
 * path is written in an 18-unit design space, which set_transform scales to the 32-pixel surface.
 * The water is painted first, through a pixel-space mask clipped to the jar, and the outline and
 * straw are then stroked over it. The finished ARGB32 surface is read word by word and
 * unpremultiplied into a TrayImage, and both cairo surfaces are destroyed before returning.
 */
#include "tray/tray_icon.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pluvo {

namespace {

constexpr float kDesign = 18.0f;
constexpr float kScale = static_cast<float>(kTrayIconSize) / kDesign;
constexpr double kStrokeWidth = 1.5;
constexpr double kMiterLimit = 4.0;

struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb kOutlineLight{30, 53, 80};
constexpr Rgb kOutlineDark{255, 255, 255};
constexpr Rgb kWater{63, 168, 255};
constexpr Rgb kWaterThirsty{255, 138, 107};
constexpr Rgb kStraw{255, 110, 140};

// Colour components go to the rasteriser as single-precision fractions.
double channel(uint8_t v) {
    // The division is done in float and then widened, so 255 gives exactly 1.0 and other values
    // give the float fraction, not the double one.
    return static_cast<double>(static_cast<float>(v) / 255.0f);
}

void set_colour(cairo_t* cr, Rgb c) {
    cairo_set_source_rgba(cr, channel(c.r), channel(c.g), channel(c.b), 1.0);
}

// It resets before scaling, so repeated calls never compound the scale.
void set_transform(cairo_t* cr) {
    cairo_identity_matrix(cr);
    cairo_scale(cr, static_cast<double>(kScale), static_cast<double>(kScale));
}

// A rounded square from (3.5, 4.5) to (14.5, 15.5), corner radius 4.5.
void jar_path(cairo_t* cr) {
    constexpr double k = 2.48535;  // 4.5 * 0.5523, the quarter circle's control distance
    // The path runs clockwise from the top edge's midpoint, with one cubic curve per corner.
    // close_path joins the last curve back to the start, so the stroke has no cap there.
    cairo_new_path(cr);
    cairo_move_to(cr, 8, 4.5);
    cairo_line_to(cr, 10, 4.5);
    cairo_curve_to(cr, 10 + k, 4.5, 14.5, 9 - k, 14.5, 9);
    cairo_line_to(cr, 14.5, 11);
    cairo_curve_to(cr, 14.5, 11 + k, 10 + k, 15.5, 10, 15.5);
    cairo_line_to(cr, 8, 15.5);
    cairo_curve_to(cr, 8 - k, 15.5, 3.5, 11 + k, 3.5, 11);
    cairo_line_to(cr, 3.5, 9);
    cairo_curve_to(cr, 3.5, 9 - k, 8 - k, 4.5, 8, 4.5);
    cairo_close_path(cr);
}

// The straw is an open two-segment line from the jar's top edge; it is only stroked, never filled.
// When thirsty, the second segment slopes down to (14, 3.4) instead of running level at y = 1.8.
void straw_path(cairo_t* cr, bool thirsty) {
    cairo_new_path(cr);
    cairo_move_to(cr, 10.2, 5);
    if (thirsty) {
        cairo_line_to(cr, 11.6, 2.4);
        cairo_line_to(cr, 14, 3.4);
    } else {
        cairo_line_to(cr, 11, 1.8);
        cairo_line_to(cr, 13.6, 1.8);
    }
}

void set_stroke_style(cairo_t* cr) {
    cairo_set_line_width(cr, kStrokeWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, kMiterLimit);
    // Clearing the dash makes every stroke solid.
    cairo_set_dash(cr, nullptr, 0, 0);
}

// The water: the jar's inside below `y`, through a coverage mask of the rectangle (0, y) to
// (18, 18).
void fill_water(cairo_t* cr, float y, Rgb colour) {
    // A8 holds coverage only. The rectangle is drawn with the design scale, so an empty jar's
    // surface at y = 14.18 lands near pixel row 25.2 and is antialiased there.
    cairo_surface_t* mask =
        cairo_image_surface_create(CAIRO_FORMAT_A8, kTrayIconSize, kTrayIconSize);
    cairo_t* m = cairo_create(mask);
    set_transform(m);
    cairo_set_antialias(m, CAIRO_ANTIALIAS_DEFAULT);
    cairo_rectangle(m, 0, static_cast<double>(y), static_cast<double>(kDesign), static_cast<double>(kDesign - y));
    cairo_set_source_rgba(m, 0, 0, 0, 1);
    cairo_fill(m);
    cairo_destroy(m);
    // The mask is flushed before another context reads it as a surface.
    cairo_surface_flush(mask);

    // save/restore undo the clip, the source and the identity matrix, so the outline drawn next is
    // back in design units.
    cairo_save(cr);
    jar_path(cr);
    // The clip is taken while cr still carries the design scale, so it keeps the jar's shape after
    // the matrix is reset below.
    cairo_clip(cr);
    set_colour(cr, colour);
    // The mask is in pixels: draw it without the design transform.
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, mask, 0, 0);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

// This reverses the premultiplication with rounding: a = 128 and c = 64 give 64 / 0.502 + 0.5 =
// 128. The clamp keeps any result above 255 in range.
uint8_t unpremultiply(uint32_t c, uint32_t alpha) {
    const double w = alpha / 255.0;
    return static_cast<uint8_t>(std::clamp(c / w + 0.5, 0.0, 255.0));
}

}  // namespace

float water_surface_y(double progress) {
    const float p = static_cast<float>(std::clamp(progress, 0.0, 1.0));
    // The mapping is linear and never reaches the jar's bottom at 15.5. For example, progress 0.5
    // gives 0.56 * -11 + 15.5 = 9.34.
    return (p * 0.88f + 0.12f) * -11.0f + 15.5f;
}

TrayImage draw_tray_icon(double progress, bool thirsty, bool light) {
    constexpr int size = static_cast<int>(kTrayIconSize);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    set_transform(cr);

    const Rgb outline = light ? kOutlineLight : kOutlineDark;
    const Rgb water = thirsty ? kWaterThirsty : kWater;

    const float y = water_surface_y(progress);
    // A NaN progress passes through std::clamp unchanged and yields a NaN y; this test turns that
    // into no water at all.
    if (std::isfinite(y) && y <= kDesign && std::isfinite(kDesign - y)) fill_water(cr, y, water);

    // The outline is stroked after the water so that it covers the water's edge.
    set_stroke_style(cr);
    jar_path(cr);
    set_colour(cr, outline);
    cairo_stroke(cr);

    // The straw is drawn last, so it lies over the outline where the two meet.
    straw_path(cr, thirsty);
    set_colour(cr, kStraw);
    cairo_stroke(cr);

    cairo_destroy(cr);
    cairo_surface_flush(surface);

    // Cairo keeps premultiplied ARGB in native-endian 32-bit words; the tray wants straight
    // RGBA bytes.
    TrayImage image{kTrayIconSize, kTrayIconSize, std::vector<uint8_t>(size * size * 4)};
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows can be padded, so each one starts at stride bytes rather than size * 4. memcpy reads
    // the word without needing alignment.
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            uint32_t px;
            std::memcpy(&px, data + row * stride + col * 4, sizeof px);
            const uint32_t a = px >> 24;
            uint32_t r = (px >> 16) & 0xff;
            uint32_t g = (px >> 8) & 0xff;
            uint32_t b = px & 0xff;
            // With zero alpha the division would fail; such pixels get all-zero colour instead.
            // Alpha 255 needs no change.
            if (a == 0) {
                r = g = b = 0;
            } else if (a != 255) {
                r = unpremultiply(r, a);
                g = unpremultiply(g, a);
                b = unpremultiply(b, a);
            }
            uint8_t* out = &image.rgba[static_cast<std::size_t>((row * size + col) * 4)];
            out[0] = static_cast<uint8_t>(r);
            out[1] = static_cast<uint8_t>(g);
            out[2] = static_cast<uint8_t>(b);
            out[3] = static_cast<uint8_t>(a);
        }
    }
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace pluvo

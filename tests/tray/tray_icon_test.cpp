#include "tray/tray_icon.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace pluvo {
namespace {

struct Px {
    uint8_t r, g, b, a;
    friend bool operator==(const Px&, const Px&) = default;
};

Px at(const TrayImage& img, int x, int y) {
    const uint8_t* p = &img.rgba[static_cast<std::size_t>((y * 32 + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
}

// Writes the picture as a PNG (cairo wants premultiplied native-endian words back).
void write_png(const TrayImage& img, const std::filesystem::path& path) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Px p = at(img, x, y);
            const auto pre = [&](uint8_t c) { return static_cast<uint32_t>(c * p.a / 255); };
            const uint32_t word =
                (uint32_t{p.a} << 24) | (pre(p.r) << 16) | (pre(p.g) << 8) | pre(p.b);
            std::memcpy(data + y * stride + x * 4, &word, 4);
        }
    }
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

// The jar's inside at the middle column, in pixel rows: the water shows there.
constexpr int kMidX = 16;

TEST(TrayIcon, IsThirtyTwoSquareStraightRgba) {
    const TrayImage img = draw_tray_icon(0.5, false, false);
    EXPECT_EQ(img.width, 32u);
    EXPECT_EQ(img.height, 32u);
    EXPECT_EQ(img.rgba.size(), 4096u);
}

TEST(TrayIcon, TransparentPixelsAreAllZero) {
    for (bool thirsty : {false, true}) {
        for (bool light : {false, true}) {
            const TrayImage img = draw_tray_icon(0.3, thirsty, light);
            int transparent = 0;
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    const Px p = at(img, x, y);
                    if (p.a != 0) continue;
                    ++transparent;
                    EXPECT_EQ(p, (Px{0, 0, 0, 0})) << x << "," << y;
                }
            }
            EXPECT_GT(transparent, 300);  // the corners and above the jar
            EXPECT_EQ(at(img, 0, 0), (Px{0, 0, 0, 0}));
            EXPECT_EQ(at(img, 31, 31), (Px{0, 0, 0, 0}));
        }
    }
}

TEST(TrayIcon, ProgressBeyondTheGoalDrawsTheFullJar) {
    EXPECT_EQ(draw_tray_icon(1.0, false, true), draw_tray_icon(1.7, false, true));
    EXPECT_EQ(draw_tray_icon(0.0, true, false), draw_tray_icon(-0.4, true, false));
    EXPECT_NE(draw_tray_icon(1.0, false, true), draw_tray_icon(0.9, false, true));
}

TEST(TrayIcon, WaterSurfaceFollowsProgress) {
    EXPECT_FLOAT_EQ(water_surface_y(0.0), 14.18f);
    EXPECT_FLOAT_EQ(water_surface_y(1.0), 4.5f);
    EXPECT_FLOAT_EQ(water_surface_y(0.5), 9.34f);
    EXPECT_FLOAT_EQ(water_surface_y(3.0), 4.5f);

    // 9.34 design units are 16.6 pixels: row 16 is partly water, row 17 fully, row 15 empty.
    const TrayImage img = draw_tray_icon(0.5, false, false);
    const Px water{63, 168, 255, 255};
    EXPECT_EQ(at(img, kMidX, 15), (Px{0, 0, 0, 0}));
    const Px surface = at(img, kMidX, 16);
    EXPECT_GT(surface.a, 60);
    EXPECT_LT(surface.a, 200);
    // Straight alpha: a partly covered pixel keeps the water's own colour.
    EXPECT_NEAR(surface.r, 63, 2);
    EXPECT_NEAR(surface.g, 168, 2);
    EXPECT_NEAR(surface.b, 255, 2);
    for (int y = 17; y <= 24; ++y) EXPECT_EQ(at(img, kMidX, y), water) << y;
}

TEST(TrayIcon, EmptyJarStillShowsAThinLayer) {
    const TrayImage img = draw_tray_icon(0.0, false, false);
    // 14.18 units is 25.2 pixels; the outline's inner edge starts near 26.2.
    const Px p = at(img, kMidX, 25);
    EXPECT_GT(p.a, 100);
    EXPECT_EQ(p.b, 255);
    EXPECT_EQ(at(img, kMidX, 23), (Px{0, 0, 0, 0}));
}

TEST(TrayIcon, OutlineFollowsTheThemeAndWaterTheThirst) {
    // The outline's left side crosses pixel column 6 at row 18 (3.5 units = 6.2 px).
    const auto outline_at = [](const TrayImage& img) { return at(img, 6, 18); };
    const TrayImage light = draw_tray_icon(0.5, false, true);
    const TrayImage dark = draw_tray_icon(0.5, false, false);
    EXPECT_EQ(outline_at(light), (Px{30, 53, 80, 255}));
    EXPECT_EQ(outline_at(dark), (Px{255, 255, 255, 255}));

    const TrayImage thirsty = draw_tray_icon(0.5, true, false);
    EXPECT_EQ(at(thirsty, kMidX, 20), (Px{255, 138, 107, 255}));
    EXPECT_EQ(at(dark, kMidX, 20), (Px{63, 168, 255, 255}));
    EXPECT_EQ(outline_at(thirsty), (Px{255, 255, 255, 255}));

    // The theme changes only the outline: the water and the straw stay.
    int differ = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Px a = at(light, x, y), b = at(dark, x, y);
            if (a == b) continue;
            ++differ;
            EXPECT_NE(b.a, 0) << x << "," << y;
        }
    }
    EXPECT_GT(differ, 80);
    EXPECT_EQ(at(light, kMidX, 20), at(dark, kMidX, 20));
}

TEST(TrayIcon, TheThirstyStrawDroops) {
    // The upright straw's level part lies at 1.8 units (3.2 px); the drooping one ends at
    // 3.4 units (6.0 px), lower and further right.
    const TrayImage upright = draw_tray_icon(0.5, false, false);
    const TrayImage drooping = draw_tray_icon(0.5, true, false);
    const Px straw{255, 110, 140, 255};
    EXPECT_EQ(at(upright, 19, 2), straw);
    EXPECT_EQ(at(drooping, 19, 2).a, 0);
    EXPECT_EQ(at(drooping, 24, 5), straw);
    EXPECT_EQ(at(upright, 24, 5).a, 0);
}

TEST(TrayIcon, EdgePixelsKeepTheirColour) {
    // Along the outline's outer sides pixels are partly covered; un-premultiplied they keep
    // the outline colour instead of darkening towards black.
    const TrayImage img = draw_tray_icon(0.5, false, true);
    int partial = 0;
    for (int y = 11; y <= 25; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (x > 6 && x < 25) continue;  // the outer side only, away from the water
            const Px p = at(img, x, y);
            // Below a quarter's coverage the 8-bit premultiplied value itself is too coarse.
            if (p.a < 64 || p.a == 255) continue;
            ++partial;
            EXPECT_NEAR(p.r, 30, 3) << x << "," << y;
            EXPECT_NEAR(p.g, 53, 3) << x << "," << y;
            EXPECT_NEAR(p.b, 80, 3) << x << "," << y;
        }
    }
    EXPECT_GT(partial, 10);
}

TEST(TrayIcon, WritesPicturesOfSomeStates) {
    // Beside the test program, to be looked at.
    const std::filesystem::path dir =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tray_icons";
    std::filesystem::create_directories(dir);
    struct State {
        const char* name;
        double progress;
        bool thirsty;
        bool light;
    };
    for (const State& s :
         {State{"empty_dark", 0.0, false, false}, State{"half_dark", 0.5, false, false},
          State{"half_light", 0.5, false, true}, State{"thirsty_quarter_dark", 0.25, true, false},
          State{"thirsty_quarter_light", 0.25, true, true},
          State{"full_light", 1.0, false, true}}) {
        const std::filesystem::path file = dir / (std::string(s.name) + ".png");
        write_png(draw_tray_icon(s.progress, s.thirsty, s.light), file);
        EXPECT_GT(std::filesystem::file_size(file), 100u) << file;
    }
}

}  // namespace
}  // namespace pluvo

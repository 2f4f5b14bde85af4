// Captures the composited screen (the root window, as a compositor paints it) again and again and
// prints, per frame, how many pixels differ from the background and the box around them:
//   pluvo-frames <frames> <pause ms> [<folder>]
// One line per frame: "<index> <ms since the first> <lit pixels> <x> <y> <w> <h>". With a folder,
// the box of each frame is also written there as frame-<index>.ppm, to look at what a check
// rejected; a frame with nothing lit is written whole, as the screen showed it.
// The background is the screen's most common colour in the first frame; a pixel is lit when any
// channel differs from it by more than a faint shadow does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace {

constexpr int kFaint = 24;

struct Box {
    long lit = 0;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

unsigned long most_common(XImage* image) {
    std::map<unsigned long, int> seen;
    for (int y = 0; y < image->height; y += 16) {
        for (int x = 0; x < image->width; x += 16) ++seen[XGetPixel(image, x, y) & 0xFFFFFF];
    }
    unsigned long best = 0;
    int count = -1;
    for (const auto& [pixel, n] : seen) {
        if (n > count) best = pixel, count = n;
    }
    return best;
}

int channel(unsigned long pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

Box measure(XImage* image, unsigned long background) {
    Box box;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            bool lit = false;
            for (int shift : {0, 8, 16}) lit = lit || std::abs(channel(p, shift) - channel(background, shift)) > kFaint;
            if (!lit) continue;
            ++box.lit;
            if (x < box.x0) box.x0 = x;
            if (y < box.y0) box.y0 = y;
            if (x > box.x1) box.x1 = x;
            if (y > box.y1) box.y1 = y;
        }
    }
    return box;
}

void write_ppm(XImage* image, Box box, const std::string& path) {
    if (box.lit == 0) box = Box{0, 0, 0, image->width - 1, image->height - 1};
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    std::fprintf(out, "P6\n%d %d\n255\n", box.x1 - box.x0 + 1, box.y1 - box.y0 + 1);
    for (int y = box.y0; y <= box.y1; ++y) {
        for (int x = box.x0; x <= box.x1; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(channel(p, 16)),
                                          static_cast<unsigned char>(channel(p, 8)),
                                          static_cast<unsigned char>(channel(p, 0))};
            std::fwrite(rgb, 1, 3, out);
        }
    }
    std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pluvo-frames <frames> <pause ms> [<folder>]\n");
        return 2;
    }
    const int frames = std::atoi(argv[1]);
    const int pause_ms = std::atoi(argv[2]);
    const std::string folder = argc > 3 ? argv[3] : "";
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "frames: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes attrs{};
    XGetWindowAttributes(dpy, root, &attrs);
    const auto start = std::chrono::steady_clock::now();
    unsigned long background = 0;
    for (int i = 0; i < frames; ++i) {
        XImage* image = XGetImage(dpy, root, 0, 0, static_cast<unsigned>(attrs.width),
                                  static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            std::fprintf(stderr, "frames: the screen could not be read\n");
            XCloseDisplay(dpy);
            return 1;
        }
        if (i == 0) background = most_common(image);
        const Box box = measure(image, background);
        const long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (box.lit == 0) std::printf("%d %ld 0 0 0 0 0\n", i, ms);
        else std::printf("%d %ld %ld %d %d %d %d\n", i, ms, box.lit, box.x0, box.y0, box.x1 - box.x0 + 1, box.y1 - box.y0 + 1);
        std::fflush(stdout);
        if (!folder.empty()) write_ppm(image, box, folder + "/frame-" + std::to_string(i) + ".ppm");
        XDestroyImage(image);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    XCloseDisplay(dpy);
    return 0;
}

// Counts the frames a window is drawn with, from the X server's damage reports, and how many of
// them changed a pixel of it:
//   pluvo-damage <window id> <seconds> [count|list]
// Damage that comes within a few milliseconds of the last counts as one frame (a frame may reach
// the server in several requests). After each frame the damaged box is read back and compared
// with what the window held there before; with "count" nothing is read (a window as large as the
// screen, many frames a second), and a move of the window is told from a frame instead: the
// server damages a moved window whole though nothing in it changed, so damage of the whole
// window that comes with a move (and nothing else with it) is the move, not a frame. A frame
// drawn whole at the very moment of a move counts as that move. Prints one line:
//   "<frames> <frames that changed a pixel> <seconds>"
// With "count", the second figure is the frames that were not a move, and a third follows:
//   "<frames> <frames that were not a move> <seconds> <moves>"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Damage closer together than this belongs to one frame.
constexpr int kSameFrameMs = 4;

int error_handler(Display*, XErrorEvent*) { return 0; }  // the window may go away or change size

struct Copy {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;
};

// Reads the box back and tells whether any pixel of it differs from the copy, updating the copy.
bool changed(Display* dpy, Window window, Copy& copy, int x0, int y0, int x1, int y1) {
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(dpy, window, &attrs) == 0) return false;
    if (attrs.width != copy.width || attrs.height != copy.height) {
        copy.width = attrs.width;
        copy.height = attrs.height;
        copy.pixels.assign(static_cast<size_t>(attrs.width) * static_cast<size_t>(attrs.height), 0);
        x0 = 0, y0 = 0, x1 = attrs.width, y1 = attrs.height;  // all of it is news
    }
    x0 = std::max(0, x0), y0 = std::max(0, y0);
    x1 = std::min(copy.width, x1), y1 = std::min(copy.height, y1);
    if (x1 <= x0 || y1 <= y0) return false;
    XImage* image = XGetImage(dpy, window, x0, y0, static_cast<unsigned>(x1 - x0), static_cast<unsigned>(y1 - y0),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool any = false;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned long p = XGetPixel(image, x - x0, y - y0);
            unsigned long& kept = copy.pixels[static_cast<size_t>(y) * static_cast<size_t>(copy.width) + static_cast<size_t>(x)];
            if (p != kept) any = true, kept = p;
        }
    }
    XDestroyImage(image);
    return any;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pluvo-damage <window id> <seconds> [count|list]\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const double seconds = std::atof(argv[2]);
    const bool read_pixels = !(argc > 3 && std::strcmp(argv[3], "count") == 0);
    const bool list = argc > 3 && std::strcmp(argv[3], "list") == 0;
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "damage: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(error_handler);
    int event_base = 0, error_base = 0;
    if (!XDamageQueryExtension(dpy, &event_base, &error_base)) {
        std::fprintf(stderr, "damage: the server has no DAMAGE extension\n");
        return 1;
    }
    const Damage damage = XDamageCreate(dpy, window, XDamageReportRawRectangles);
    XSelectInput(dpy, window, StructureNotifyMask);
    int left = 0, top = 0, wide = 0, high = 0;  // where the window is, as last configured
    {
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(dpy, window, &attrs) != 0) left = attrs.x, top = attrs.y, wide = attrs.width, high = attrs.height;
    }
    // The server reports the window's whole content as damage at once: that is no frame.
    XSync(dpy, False);
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
    }
    Copy copy;
    if (read_pixels) {
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(dpy, window, &attrs) != 0) changed(dpy, window, copy, 0, 0, attrs.width, attrs.height);
    }
    XSync(dpy, False);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    long frames = 0, changing = 0, moves = 0;
    bool open = false;  // a frame is being gathered
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int moved = 0, whole = 0;  // in the frame: moves of the window, and damage of all of it
    bool other = false;        // ... and damage of a part
    auto last = start;
    const int fd = ConnectionNumber(dpy);
    for (;;) {
        const auto now = Clock::now();
        if (open && now - last >= std::chrono::milliseconds(kSameFrameMs)) {
            ++frames;
            const bool a_move = moved > 0 && !other && whole <= moved;
            if (a_move) ++moves;
            const bool news = read_pixels ? changed(dpy, window, copy, x0, y0, x1, y1) : !a_move;
            if (news) ++changing;
            moved = 0, whole = 0, other = false;
            if (list) {
                std::fprintf(stderr, "%.0f %d,%d %dx%d%s\n", std::chrono::duration<double, std::milli>(last - start).count(),
                             x0, y0, x1 - x0, y1 - y0, news ? "" : " same");
            }
            open = false;
        }
        if (now >= end && !open) break;
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == ConfigureNotify && event.xconfigure.window == window) {
                const XConfigureEvent& c = event.xconfigure;
                if (c.x != left || c.y != top) ++moved;
                left = c.x, top = c.y, wide = c.width, high = c.height;
                continue;
            }
            if (event.type != event_base + XDamageNotify) continue;
            const auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
            const XRectangle& a = notify->area;
            if (a.x == 0 && a.y == 0 && a.width == wide && a.height == high) ++whole;
            else other = true;
            if (!open) {
                x0 = a.x, y0 = a.y, x1 = a.x + a.width, y1 = a.y + a.height;
                open = true;
            } else {
                x0 = std::min(x0, static_cast<int>(a.x)), y0 = std::min(y0, static_cast<int>(a.y));
                x1 = std::max(x1, a.x + a.width), y1 = std::max(y1, a.y + a.height);
            }
            last = Clock::now();
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, open ? 1 : 20);
    }
    XDamageDestroy(dpy, damage);
    XCloseDisplay(dpy);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (read_pixels) std::printf("%ld %ld %.2f\n", frames, changing, took);
    else std::printf("%ld %ld %.2f %ld\n", frames, changing, took, moves);
    return 0;
}

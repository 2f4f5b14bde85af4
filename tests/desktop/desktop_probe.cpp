// Times how the program answers the desktop, from outside (never installed):
//   pluvo-desktop-probe <window> move|warp <x> <y>
//       moves the pointer (XTest, as a mouse does) or warps it (as automation does) and prints
//       the milliseconds until the window's input region changes; exit 1 after 5 s without.
//   pluvo-desktop-probe <window> cover <x> <y> <width> <height>
//       maps a normal window of another program there (on top), then raises it again, and prints
//       for each the milliseconds until the window is above it ("mapped 3.1", "raised 2.0");
//       exit 1 when one stays covered for 5 s.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(5);

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits for the next event of the connection until the limit; false when none came.
bool next_event(Display* display, XEvent* event, Clock::time_point start) {
    while (XPending(display) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + kLimit - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left));
    }
    XNextEvent(display, event);
    return true;
}

int pointer(Display* display, Window window, bool warp, int x, int y) {
    int shape_events = 0;
    int shape_errors = 0;
    if (!XShapeQueryExtension(display, &shape_events, &shape_errors)) return 2;
    XShapeSelectInput(display, window, ShapeNotifyMask);
    XSync(display, False);
    const Clock::time_point start = Clock::now();
    if (warp) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    } else {
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    }
    XFlush(display);
    XEvent event;
    while (next_event(display, &event, start)) {
        if (event.type == shape_events + ShapeNotify &&
            reinterpret_cast<XShapeEvent*>(&event)->kind == ShapeInput) {
            std::printf("%.1f\n", ms_since(start));
            return 0;
        }
    }
    std::printf("none\n");
    return 1;
}

// The window's place in the root's stacking order, bottom first; -1 when it is not a child.
int stack_index(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int index = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            if (children[i] == window) index = static_cast<int>(i);
        }
    }
    if (children != nullptr) XFree(children);
    return index;
}

// Waits until the window is above the other one; the milliseconds since start, or -1.
double until_above(Display* display, Window window, Window other, Clock::time_point start) {
    // Each restack is a ConfigureNotify on the root; the order is read after each.
    for (;;) {
        if (stack_index(display, window) > stack_index(display, other)) return ms_since(start);
        XEvent event;
        if (!next_event(display, &event, start)) return -1;
    }
}

int cover(Display* display, Window window, int x, int y, unsigned width, unsigned height) {
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    const Window other = XCreateWindow(display, DefaultRootWindow(display), x, y, width, height, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWBackPixel, &attributes);
    XStoreName(display, other, "cover");
    XSync(display, False);
    int rc = 0;
    for (const char* how : {"mapped", "raised"}) {
        const Clock::time_point start = Clock::now();
        if (std::strcmp(how, "mapped") == 0) {
            XMapWindow(display, other);  // a new window goes on top
        } else {
            XRaiseWindow(display, other);
        }
        XSync(display, False);
        const double ms = until_above(display, window, other, start);
        if (ms < 0) {
            std::printf("%s none\n", how);
            rc = 1;
        } else {
            std::printf("%s %.1f\n", how, ms);
        }
        std::fflush(stdout);
    }
    XDestroyWindow(display, other);
    XSync(display, False);
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <window> move|warp <x> <y> | <window> cover <x> <y> <width> <height>\n",
                     argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 2;
    const Window window = std::strtoul(argv[1], nullptr, 0);
    int rc = 2;
    if (argc >= 7 && std::strcmp(argv[2], "cover") == 0) {
        rc = cover(display, window, std::atoi(argv[3]), std::atoi(argv[4]), static_cast<unsigned>(std::atoi(argv[5])),
                   static_cast<unsigned>(std::atoi(argv[6])));
    } else if (std::strcmp(argv[2], "move") == 0 || std::strcmp(argv[2], "warp") == 0) {
        rc = pointer(display, window, std::strcmp(argv[2], "warp") == 0, std::atoi(argv[3]), std::atoi(argv[4]));
    }
    XCloseDisplay(display);
    return rc;
}

// Prints the top-level window that the pointer's presses go to where it stands now, as
// "0x<hex id>", or "none" over the bare root window. The server leaves out windows whose input
// shape is empty there, so a click-through window is not named. Usage: pluvo-pointer-window.
#include <X11/Xlib.h>

#include <cstdio>

int main() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "pointer-window: cannot open the display\n");
        return 1;
    }
    Window root = 0;
    Window child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    if (child == 0) std::printf("none\n");
    else std::printf("0x%lx\n", child);
    XCloseDisplay(dpy);
    return 0;
}

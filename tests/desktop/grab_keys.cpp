// Another program on the desktop that holds a global shortcut: grabs Control+Alt and the W
// key on the root window, says "grabbed" on standard output, and keeps the grab until it is
// ended by a signal. Exit code 1 when the display cannot be opened or the keys are taken.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>

namespace {

int g_error = 0;
int record_error(Display*, XErrorEvent* e) {
    g_error = e->error_code;
    return 0;
}

}  // namespace

int main() {
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "grab-keys: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(record_error);
    const int keycode = XKeysymToKeycode(dpy, XK_w);
    XGrabKey(dpy, keycode, ControlMask | Mod1Mask, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync);
    XSync(dpy, False);
    if (g_error != 0) {
        std::fprintf(stderr, "grab-keys: the keys are taken\n");
        return 1;
    }
    std::printf("grabbed\n");
    std::fflush(stdout);
    for (;;) pause();
}

#pragma once

#include <string>

#include <X11/Xlib.h>

namespace pluvo::testing {

inline int g_x_error = 0;
inline int record_x_error(Display*, XErrorEvent* e) {
    g_x_error = e->error_code;
    return 0;
}

// A second X client: another program on the same desktop.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
    ~OtherProgram() {
        if (dpy_ != nullptr) XCloseDisplay(dpy_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool connected() const { return dpy_ != nullptr; }
    Display* display() const { return dpy_; }

    // Grabs the keys as a program with its own global shortcut would; false when the
    // server refuses because someone holds them already.
    bool grab(unsigned keycode, unsigned modifiers) {
        XSync(dpy_, False);
        g_x_error = 0;
        auto* old = XSetErrorHandler(record_x_error);
        XGrabKey(dpy_, static_cast<int>(keycode), modifiers, DefaultRootWindow(dpy_), False,
                 GrabModeAsync, GrabModeAsync);
        XSync(dpy_, False);
        XSetErrorHandler(old);
        return g_x_error == 0;
    }
    void ungrab(unsigned keycode, unsigned modifiers) {
        XUngrabKey(dpy_, static_cast<int>(keycode), modifiers, DefaultRootWindow(dpy_));
        XSync(dpy_, False);
    }

private:
    Display* dpy_;
};

}  // namespace pluvo::testing

#pragma once

#include <gtk/gtk.h>

#include <string>

namespace pluvo::gtk {

// Lines said to a screen reader through GTK's own accessibility rather than a page's: screen
// readers that stay silent on a web view's live regions still speak an info bar the moment
// it is shown. Each line is an info bar of its own, shown in a window nobody sees: a pop-up
// far beyond the screen's top-left corner that takes neither the pointer nor the keyboard.
// Main thread only.
class SpokenLine {
public:
    SpokenLine() = default;
    SpokenLine(const SpokenLine&) = delete;
    SpokenLine& operator=(const SpokenLine&) = delete;
    ~SpokenLine();

    // Shows `text` in a new info bar: one "showing" event, the same text twice in a row too.
    void say(const std::string& text);

    // The window, made at the first line; nullptr before.
    GtkWidget* window() const { return window_; }

private:
    GtkWidget* window_ = nullptr;
    GtkWidget* lines_ = nullptr;  // a box of the latest info bars, newest last
};

// Whether anything outside the process can hear GTK's accessibility: not when GTK was told
// to load no bridge to it (NO_AT_BRIDGE).
bool accessibility_bridge_on();

}  // namespace pluvo::gtk

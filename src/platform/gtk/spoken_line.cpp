#include "platform/gtk/spoken_line.h"

#include <string_view>

namespace pluvo::gtk {

namespace {

// A screen reader reads a line's text after its event, when it gets to it: the few latest
// lines stay in place, so lines said in quick succession are each still there to be read.
constexpr unsigned kLinesKept = 4;

GtkWidget* make_window(GtkWidget** lines) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_set_title(GTK_WINDOW(window), "Pluvo");
    gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // No monitor reaches above or left of the root window's origin, and the window, as wide
    // as its longest line, ends thousands of pixels before it.
    gtk_window_move(GTK_WINDOW(window), -16000, -16000);
    *lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), *lines);
    gtk_widget_show(*lines);
    gtk_widget_realize(window);
    if (GdkWindow* gdk_window = gtk_widget_get_window(window)) {
        cairo_region_t* nothing = cairo_region_create();
        gdk_window_input_shape_combine_region(gdk_window, nothing, 0, 0);
        cairo_region_destroy(nothing);
    }
    gtk_widget_show(window);
    return window;
}

}  // namespace

SpokenLine::~SpokenLine() {
    if (window_ != nullptr) gtk_widget_destroy(window_);
}

void SpokenLine::say(const std::string& text) {
    if (window_ == nullptr) window_ = make_window(&lines_);

    GList* shown = gtk_container_get_children(GTK_CONTAINER(lines_));
    const unsigned count = g_list_length(shown);
    unsigned n = 0;
    for (GList* l = shown; l != nullptr && count - n > kLinesKept - 1; l = l->next, ++n) {
        gtk_widget_destroy(GTK_WIDGET(l->data));
    }
    g_list_free(shown);

    GtkWidget* bar = gtk_info_bar_new();
    // The reader speaks the bar's name (else "Information") and the labels it can see as
    // showing when it gets to the event; its name is the line itself, so the line does not
    // hang on how far the reader has followed the label.
    atk_object_set_name(gtk_widget_get_accessible(bar), text.c_str());
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
    gtk_widget_show(label);
    gtk_box_pack_start(GTK_BOX(lines_), bar, FALSE, FALSE, 0);
    // Shown last, in a shown window: the bar's "showing" event is what the reader speaks.
    gtk_widget_show(bar);
}

bool accessibility_bridge_on() {
    const char* no_bridge = g_getenv("NO_AT_BRIDGE");
    return no_bridge == nullptr || std::string_view(no_bridge) == "0";
}

}  // namespace pluvo::gtk

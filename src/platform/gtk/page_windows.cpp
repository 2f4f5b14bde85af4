// Page windows: building them, the operations on them, and the bridge from their pages.
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/page_commands.h"
#include "platform/panic.h"
#include "config/grant.h"
#include "model/saturate.h"
#include "platform/gtk/desktop/window_settle.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/page_settle.h"
#include "platform/gtk/page_reply.h"
#include "platform/gtk/page_scheme.h"

namespace pluvo::gtk {
namespace {

int logical_pixels(double v) {
    const int px = saturate_cast<int>(std::lround(v));
    return px < 1 ? 1 : px;
}

GdkRGBA rgba_of(uint32_t rgba) {
    return GdkRGBA{static_cast<double>((rgba >> 24) & 0xFF) / 255.0, static_cast<double>((rgba >> 16) & 0xFF) / 255.0,
                   static_cast<double>((rgba >> 8) & 0xFF) / 255.0, static_cast<double>(rgba & 0xFF) / 255.0};
}

// A transparent window paints nothing of its own; the page draws what shows.
gboolean clear_background(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

// A companion that changes its size and place at once (the pet picked up, or landing) keeps
// showing the frame its page drew for the old size until the page has drawn one for the new
// size. Drawn at the window's new corner, that old frame puts the pet in the wrong place, or
// nothing where the pet is; so until a frame of another size comes, the view draws the old one
// where it was on the screen.
constexpr const char* kOldFrame = "pluvo-old-frame";

struct SurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

struct OldFrame {
    bool known = false;  // the window's last place and size
    int x = 0, y = 0, width = 0, height = 0;
    bool shown = false;  // the view may still draw a frame of the size before
    int oldX = 0, oldY = 0, oldWidth = 0, oldHeight = 0;  // where that frame was drawn
    // After a window grew: the last frame of the size before that showed something.
    std::unique_ptr<cairo_surface_t, SurfaceFree> kept;
    // Shown (again): what the view draws is left out until its page has drawn since (the count
    // of shows tells a wait that a later show made moot).
    bool blank = false;
    unsigned shows = 0;
};

void note_place(GtkWidget* window, int x, int y, int width, int height) {
    auto* f = static_cast<OldFrame*>(g_object_get_data(G_OBJECT(window), kOldFrame));
    if (f == nullptr) return;
    if (f->known && (width != f->width || height != f->height) && !f->shown) {
        f->shown = true;
        f->kept.reset();
        f->oldX = f->x;
        f->oldY = f->y;
        f->oldWidth = f->width;
        f->oldHeight = f->height;
    }
    f->known = true;
    f->x = x;
    f->y = y;
    f->width = width;
    f->height = height;
}

// The window's new place and size are known when GTK lays it out at that size, before it draws
// there: the server's configure notify may come only after that draw.
void note_laid_out(GtkWidget* window, GdkRectangle* allocation, gpointer) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window == nullptr) return;
    int x = 0;
    int y = 0;
    gdk_window_get_position(gdk_window, &x, &y);
    note_place(window, x, y, allocation->width, allocation->height);
}

// A notify of another size than the window is laid out at is either older than that layout (a
// busy server answers late) or ahead of it, and then the layout notes the place itself.
gboolean note_configured(GtkWidget* window, GdkEventConfigure* event, gpointer) {
    if (event->width == gtk_widget_get_allocated_width(window) &&
        event->height == gtk_widget_get_allocated_height(window)) {
        note_place(window, event->x, event->y, event->width, event->height);
    }
    return FALSE;
}

// A hidden window shows nothing that could stay in place: shown again, it starts afresh.
void forget_old_frame(GtkWidget* window, gpointer) {
    if (auto* f = static_cast<OldFrame*>(g_object_get_data(G_OBJECT(window), kOldFrame))) {
        const unsigned shows = f->shows;
        *f = OldFrame{};
        f->shows = shows;
    }
}

// Shown again, a view may still hold its page's last frame from before it was hidden (WebKitGTK
// 2.54 keeps it): the pet tucked at an edge after a dock showed the work area's glow from the
// carry a moment, cut to its small window. So a shown window draws nothing from its view until
// the page has drawn everything sent before the show (the settle a shrink waits for, with its
// bounds).
void blank_until_drawn(GtkWidget* window, gpointer) {
    auto* f = static_cast<OldFrame*>(g_object_get_data(G_OBJECT(window), kOldFrame));
    auto* settle = static_cast<WindowSettle*>(g_object_get_data(G_OBJECT(window), kWindowSettleKey));
    if (f == nullptr || settle == nullptr) return;
    f->blank = true;
    const unsigned show = ++f->shows;
    auto* weak = new GWeakRef;
    g_weak_ref_init(weak, window);
    settle->settle(window, [weak, show] {
        if (auto* still = static_cast<GtkWidget*>(g_weak_ref_get(weak))) {
            auto* now = static_cast<OldFrame*>(g_object_get_data(G_OBJECT(still), kOldFrame));
            if (now != nullptr && now->shows == show && now->blank) {
                now->blank = false;
                gtk_widget_queue_draw(still);
            }
            g_object_unref(still);
        }
        g_weak_ref_clear(weak);
        delete weak;
    });
}

// While blank, the view draws into a recording that is then dropped, and nothing into the
// window: its draw still happens, which is what the settle waits for. (A group pushed on the
// window's own drawing around the view's draw left that drawing broken for the rest of the frame,
// with a warning each time.)
gboolean draw_blank_view(GtkWidget* view, cairo_t*, gpointer) {
    auto* f = static_cast<OldFrame*>(g_object_get_data(G_OBJECT(gtk_widget_get_toplevel(view)), kOldFrame));
    if (f == nullptr || !f->blank) return FALSE;
    cairo_surface_t* dropped = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* into = cairo_create(dropped);
    GTK_WIDGET_GET_CLASS(view)->draw(view, into);
    cairo_destroy(into);
    cairo_surface_destroy(dropped);
    return TRUE;
}

bool near_size(double a, int b) { return std::abs(a - b) <= 2; }

// A frame as pixels, at the view's scale.
std::unique_ptr<cairo_surface_t, SurfaceFree> pixels_of(cairo_surface_t* frame, int width, int height, int scale) {
    std::unique_ptr<cairo_surface_t, SurfaceFree> image(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale));
    cairo_surface_set_device_scale(image.get(), scale, scale);
    cairo_t* cr = cairo_create(image.get());
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image.get());
    return image;
}

// Whether any pixel is more than faintly there (a shadow's edge is not).
bool shows_something(cairo_surface_t* image) {
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            if ((row[x] >> 24) > 40) return true;
        }
    }
    return false;
}

// Draws the view into a recording first: what it paints is one frame of the page, as large as
// the size that frame was drawn for.
gboolean draw_old_frame_in_place(GtkWidget* view, cairo_t* cr, gpointer) {
    GtkWidget* window = gtk_widget_get_toplevel(view);
    auto* f = static_cast<OldFrame*>(g_object_get_data(G_OBJECT(window), kOldFrame));
    // (While blank nothing of the view shows anyway.)
    if (f == nullptr || !f->shown || f->blank) return FALSE;
    GtkAllocation own{};
    gtk_widget_get_allocation(view, &own);
    cairo_surface_t* frame = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* into = cairo_create(frame);
    cairo_rectangle(into, 0, 0, std::max(own.width, f->oldWidth), std::max(own.height, f->oldHeight));
    cairo_clip(into);
    GTK_WIDGET_GET_CLASS(view)->draw(view, into);
    cairo_destroy(into);
    double x0 = 0, y0 = 0, w = 0, h = 0;
    cairo_recording_surface_ink_extents(frame, &x0, &y0, &w, &h);
    const bool old = near_size(x0 + w, f->oldWidth) && near_size(y0 + h, f->oldHeight) &&
                     !(near_size(x0 + w, own.width) && near_size(y0 + h, own.height));
    if (old) {
        // A window that grew (the pet picked up) may get frames of its old size drawn from the
        // page laid out at the new one, cut to the old size: the pet, carried elsewhere, is not in
        // them. Until a frame of the new size comes, the last old frame that showed something
        // stays.
        cairo_surface_t* shown = frame;
        if (own.width >= f->oldWidth && own.height >= f->oldHeight) {
            auto image = pixels_of(frame, f->oldWidth, f->oldHeight, gtk_widget_get_scale_factor(view));
            if (shows_something(image.get())) f->kept = std::move(image);
            if (f->kept) shown = f->kept.get();
        }
        cairo_save(cr);
        cairo_translate(cr, f->oldX - f->x, f->oldY - f->y);
        cairo_set_source_surface(cr, shown, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        // The page's next frame may bring only a part of the view to draw: the old frame must
        // go everywhere at once, so the whole view is drawn again until that frame came.
        gtk_widget_queue_draw(view);
    } else {
        f->shown = false;  // a frame of the new size: drawn as usual, by the view itself
        f->kept.reset();
    }
    cairo_surface_destroy(frame);
    return old ? TRUE : FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    gboolean handled = FALSE;
    guard_boundary([&] {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            handled = TRUE;
        } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            // Our pages only: no other site may ever get the bridge.
            if (!is_page_uri(webkit_uri_request_get_uri(request))) {
                webkit_policy_decision_ignore(decision);
                handled = TRUE;
            }
        }
    });
    return handled;
}

GtkWidget* refuse_new_window(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    guard_boundary([&] {
        auto* window = static_cast<PageWindow*>(data);
        // A crash and running out of memory both mean the renderer went away.
        const WebProcessFailure kind = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API
                                           ? WebProcessFailure::other
                                           : WebProcessFailure::render_exited;
        if (window->onFailure) {
            auto handler = window->onFailure;  // the handler may replace itself
            handler(kind);
        }
    });
}

gboolean on_script_message(WebKitUserContentManager* content, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
    guard_boundary([&] {
        auto* shell = static_cast<GtkShell*>(data);
        PageWindow* window = shell->window_for_content(content);
        if (window == nullptr) {
            webkit_script_message_reply_return_error_message(reply, "no window");
            return;
        }
        shell->handle_message(*window, message, reply);
    });
    return TRUE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<PageWindow*>(data)->iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
}

// Pages leaving the field being edited: WebKitGTK reports some edits (a typed time) only when the
// field loses focus, so a page that went away with one, or a program that ended, would drop it.
struct LeaveJob {
    size_t answersDue;
    int refs;  // the pages' answers and the timeout
    bool done = false;
    std::function<void()> then;
};

void leave_job_step(LeaveJob* job, bool answer) {
    if (answer) --job->answersDue;
    if (!job->done && (!answer || job->answersDue == 0)) {
        job->done = true;
        job->then();
    }
    if (--job->refs == 0) delete job;
}

gboolean on_window_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* page = static_cast<PageWindow*>(data);
    // The island and the pet are shown and hidden by the settings alone: a request to close
    // one (a taskbar's, a script's) is refused.
    if (gtk_window_get_window_type(GTK_WINDOW(widget)) == GTK_WINDOW_POPUP) return TRUE;
    if (page->closing) return TRUE;  // already on its way
    page->closing = true;
    auto* window = GTK_WIDGET(g_object_ref(widget));
    page->shell->after_pages_leave_fields({page}, 1000, [window] {
        gtk_widget_destroy(window);
        g_object_unref(window);
    });
    return TRUE;
}

void on_window_destroy(GtkWidget*, gpointer data) {
    guard_boundary([&] {
        auto* window = static_cast<PageWindow*>(data);
        window->shell->window_destroyed(window);
    });
}

// A page's call kept for an answer that comes after the handler has returned. Answered and
// let go on the main thread.
class KeptReply {
public:
    KeptReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    KeptReply(const KeptReply&) = delete;
    KeptReply& operator=(const KeptReply&) = delete;
    ~KeptReply() { release(); }

    void answer(const CommandAnswer& answer) {
        if (reply_ == nullptr) return;
        reply_to_page(reply_, context_, answer);
        release();
    }

private:
    void release() {
        if (reply_ != nullptr) webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
        if (context_ != nullptr) g_object_unref(std::exchange(context_, nullptr));
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

}  // namespace

PageWindow* GtkShell::find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

PageWindow* GtkShell::window_for_content(WebKitUserContentManager* content) {
    for (auto& [label, window] : windows_) {
        if (window->content == content) return window.get();
    }
    return nullptr;
}

std::optional<std::string> GtkShell::open_on_main(const WindowSpec& asked) {
    if (find(asked.label) != nullptr) return "a window labelled " + asked.label + " already exists";
    if (context_ == nullptr) return std::string("the shell is not built");

    auto page = std::make_unique<PageWindow>();
    page->shell = this;
    page->label = asked.label;

    // Companions are popups the window manager never handles: always above, never focused, on
    // every desktop, off the taskbar, and free to slide past the screen's edge.
    const bool companion = !asked.focusable;
    GtkWidget* window = gtk_window_new(companion ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(window, asked.label.c_str());
    gtk_window_set_title(GTK_WINDOW(window), asked.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), logical_pixels(asked.width), logical_pixels(asked.height));
    if (companion) gtk_window_resize(GTK_WINDOW(window), logical_pixels(asked.width), logical_pixels(asked.height));
    else gtk_window_set_resizable(GTK_WINDOW(window), asked.resizable);
    if (asked.minWidth || asked.minHeight) {
        GdkGeometry hints{};
        hints.min_width = logical_pixels(asked.minWidth.value_or(1));
        hints.min_height = logical_pixels(asked.minHeight.value_or(1));
        gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_decorated(GTK_WINDOW(window), asked.decorations);
    gtk_window_set_keep_above(GTK_WINDOW(window), asked.alwaysOnTop);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), asked.skipTaskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), asked.skipTaskbar);
    gtk_window_set_accept_focus(GTK_WINDOW(window), asked.focusable);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), asked.focused);
    if (asked.allWorkspaces) gtk_window_stick(GTK_WINDOW(window));
    if (asked.transparent) {
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
            gtk_widget_set_visual(window, visual);
        }
        gtk_widget_set_app_paintable(window, TRUE);
        g_signal_connect(window, "draw", G_CALLBACK(clear_background), nullptr);
    } else if (asked.backgroundRgba) {
        GtkCssProvider* css = gtk_css_provider_new();
        const GdkRGBA c = rgba_of(*asked.backgroundRgba);
        char* rule = g_strdup_printf("window { background-color: rgba(%d,%d,%d,%.3f); }",
                                     static_cast<int>(std::lround(c.red * 255)), static_cast<int>(std::lround(c.green * 255)),
                                     static_cast<int>(std::lround(c.blue * 255)), c.alpha);
        gtk_css_provider_load_from_data(css, rule, -1, nullptr);
        g_free(rule);
        gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        g_object_unref(css);
    }

    // Each view has its own content manager, so a message always names the window it came from.
    page->content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(page->content, "pluvo", nullptr);
    g_signal_connect(page->content, "script-message-with-reply-received::pluvo", G_CALLBACK(on_script_message), this);

    // The companions, always there, share one web process. A window the user opens and closes
    // gets a process of its own that ends with it, so all its page held goes back at once.
    WebKitSettings* settings = settings_for(asked.page);
    GObject* view_object =
        companion && root_view_ != nullptr
            ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", root_view_, "settings", settings,
                                    "user-content-manager", page->content, nullptr))
            : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "settings", settings,
                                    "user-content-manager", page->content, nullptr));
    page->view = WEBKIT_WEB_VIEW(view_object);
    if (companion && root_view_ == nullptr) root_view_ = WEBKIT_WEB_VIEW(g_object_ref(view_object));

    if (asked.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(page->view, &clear);
        if (companion) {
            g_object_set_data_full(G_OBJECT(window), kOldFrame, new OldFrame{},
                                   [](gpointer data) { delete static_cast<OldFrame*>(data); });
            g_object_set_data(G_OBJECT(window), kWindowSettleKey, &page_window_settle());
            g_signal_connect(window, "size-allocate", G_CALLBACK(note_laid_out), nullptr);
            g_signal_connect(window, "configure-event", G_CALLBACK(note_configured), nullptr);
            g_signal_connect(window, "unmap", G_CALLBACK(forget_old_frame), nullptr);
            g_signal_connect(window, "map", G_CALLBACK(blank_until_drawn), nullptr);
            g_signal_connect(page->view, "draw", G_CALLBACK(draw_blank_view), nullptr);
            g_signal_connect(page->view, "draw", G_CALLBACK(draw_old_frame_in_place), nullptr);
        }
    } else if (asked.backgroundRgba) {
        const GdkRGBA background = rgba_of(*asked.backgroundRgba);
        webkit_web_view_set_background_color(page->view, &background);
    }
    g_signal_connect(page->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(page->view, "create", G_CALLBACK(refuse_new_window), nullptr);
    g_signal_connect(page->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), page.get());
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), page.get());
    g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), page.get());
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), page.get());

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(page->view));
    gtk_widget_show(GTK_WIDGET(page->view));
    gtk_widget_realize(window);
    if (companion && asked.transparent) {
        // A move and resize keeps what the window shows where it is on the screen, until the
        // window draws again (rather than showing it cleared for a moment).
        GdkWindow* gdk_window = gtk_widget_get_window(window);
        if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
            XSetWindowAttributes keep{};
            keep.bit_gravity = StaticGravity;
            XChangeWindowAttributes(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window), CWBitGravity, &keep);
        }
    }
    page->window = window;

    const std::string uri = std::string(kPageOrigin) + "/" + asked.page;
    webkit_web_view_load_uri(page->view, uri.c_str());

    PageWindow* raw = page.get();
    windows_[asked.label] = std::move(page);
    if (asked.visible) {
        gtk_widget_show(window);
        if (asked.focused) {
            gtk_window_present(GTK_WINDOW(window));
            gtk_widget_grab_focus(GTK_WIDGET(raw->view));
        }
    }
    return std::nullopt;
}

void GtkShell::after_pages_leave_fields(const std::vector<PageWindow*>& pages, unsigned timeout_ms,
                                        std::function<void()> then) {
    if (pages.empty()) {
        then();
        return;
    }
    auto* job = new LeaveJob{pages.size(), static_cast<int>(pages.size()) + 1, false, std::move(then)};
    for (PageWindow* page : pages) {
        webkit_web_view_evaluate_javascript(
            page->view, "document.activeElement && document.activeElement.blur(); true", -1, nullptr, nullptr, nullptr,
            [](GObject* view, GAsyncResult* result, gpointer step) {
                guard_boundary([&] {
                    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
                    if (value != nullptr) g_object_unref(value);
                    leave_job_step(static_cast<LeaveJob*>(step), true);
                });
            },
            job);
    }
    g_timeout_add(timeout_ms, [](gpointer step) -> gboolean {
        guard_boundary([&] { leave_job_step(static_cast<LeaveJob*>(step), false); });
        return G_SOURCE_REMOVE;
    }, job);
}

std::vector<PageWindow*> GtkShell::shown_pages() const {
    std::vector<PageWindow*> shown;
    for (const auto& [label, w] : windows_) {
        if (w->view != nullptr && gtk_widget_get_visible(w->window)) shown.push_back(w.get());
    }
    return shown;
}

void GtkShell::window_destroyed(PageWindow* window) {
    auto it = windows_.find(window->label);
    if (it == windows_.end() || it->second.get() != window) return;
    std::unique_ptr<PageWindow> gone = std::move(it->second);
    windows_.erase(it);
    g_object_unref(gone->content);
    bool any_visible = false;
    for (auto& [label, w] : windows_) any_visible = any_visible || gtk_widget_get_visible(w->window);
    // The last window on screen closed: ask whether the program ends with it.
    if (!any_visible) request_exit(std::nullopt, false);
}

void GtkShell::handle_message(PageWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) {
    const char* uri = webkit_web_view_get_uri(window.view);
    if (!is_page_uri(uri)) {
        webkit_script_message_reply_return_error_message(reply, "not allowed");
        return;
    }
    if (auto op = string_property(message, "shell")) {
        const std::string grant = *op == "close_window" ? "window:close"
                                  : *op == "start_drag" ? "window:start-dragging"
                                                        : "shell:" + *op;
        if (!shell_command_allowed(grant, window.label, true)) {
            const std::string text = "shell operation " + *op + " not allowed";
            webkit_script_message_reply_return_error_message(reply, text.c_str());
            return;
        }
        JSCValue* null_value = jsc_value_new_null(jsc_value_get_context(message));
        webkit_script_message_reply_return_value(reply, null_value);
        g_object_unref(null_value);
        if (*op == "close_window") {
            gtk_widget_destroy(window.window);
        } else {
            GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window.window));
            GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
            if (pointer != nullptr) {
                gint x = 0, y = 0;
                gdk_device_get_position(pointer, nullptr, &x, &y);
                gtk_window_begin_move_drag(GTK_WINDOW(window.window), 1, x, y, GDK_CURRENT_TIME);
            }
        }
        return;
    }
    auto name = string_property(message, "cmd");
    if (!name) {
        webkit_script_message_reply_return_error_message(reply, "invalid message");
        return;
    }
    PageCommand call{window.label, *name, arguments_json(message)};
    JSCContext* context = jsc_value_get_context(message);
    auto kept = std::make_shared<KeptReply>(reply, context);
    call.answer_later = [this, kept](CommandAnswer answer) {
        // Nothing is answered once the loop has ended: the page is gone with it.
        (void)post_to_main_thread([kept, answer = std::move(answer)] { kept->answer(answer); });
    };
    const CommandAnswer answer = answer_page_command(commands_, call);
    if (answer.later) return;
    reply_to_page(reply, context, answer);
}

// ---- Window operations: from any thread, carried out on the main thread ----

bool GtkShell::find_window(const std::string& label) {
    return on_main<bool>([this, label] { return find(label) != nullptr; }, false);
}

std::optional<std::string> GtkShell::open_page_window(const WindowSpec& asked) {
    return on_main<std::optional<std::string>>([this, asked] { return open_on_main(asked); },
                                               std::string("the event loop has ended"));
}

#define PLUVO_WINDOW_OP(label, body)                                                     \
    on_main<std::optional<std::string>>(                                                 \
        [=, this]() -> std::optional<std::string> {                                      \
            PageWindow* w = find(label);                                                 \
            if (w == nullptr) return "no window " + label;                               \
            body;                                                                        \
            return std::nullopt;                                                         \
        },                                                                               \
        std::string("the event loop has ended"))

std::optional<std::string> GtkShell::show_window(const std::string& label) {
    return PLUVO_WINDOW_OP(label, gtk_widget_show(w->window));
}

std::optional<std::string> GtkShell::hide_window(const std::string& label) {
    return PLUVO_WINDOW_OP(label, gtk_widget_hide(w->window));
}

std::optional<std::string> GtkShell::restore_window(const std::string& label) {
    return PLUVO_WINDOW_OP(label, gtk_window_deiconify(GTK_WINDOW(w->window)));
}

std::optional<std::string> GtkShell::focus_window(const std::string& label) {
    return PLUVO_WINDOW_OP(label, {
        GdkWindow* gdk_window = gtk_widget_get_window(w->window);
        const guint32 stamp = gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)
                                  ? gdk_x11_get_server_time(gdk_window)
                                  : GDK_CURRENT_TIME;
        gtk_window_present_with_time(GTK_WINDOW(w->window), stamp);
        gtk_widget_grab_focus(GTK_WIDGET(w->view));
    });
}

std::optional<std::string> GtkShell::set_click_through(const std::string& label, bool through) {
    return PLUVO_WINDOW_OP(label, {
        GdkWindow* gdk_window = gtk_widget_get_window(w->window);
        if (gdk_window == nullptr) return std::string("the window is not realised");
        if (through) {
            cairo_region_t* nothing = cairo_region_create();
            gdk_window_input_shape_combine_region(gdk_window, nothing, 0, 0);
            cairo_region_destroy(nothing);
        } else {
            gdk_window_input_shape_combine_region(gdk_window, nullptr, 0, 0);
        }
    });
}

#undef PLUVO_WINDOW_OP

std::optional<bool> GtkShell::window_is_visible(const std::string& label) {
    return on_main<std::optional<bool>>(
        [this, label]() -> std::optional<bool> {
            PageWindow* w = find(label);
            if (w == nullptr) return std::nullopt;
            return gtk_widget_get_visible(w->window) && !w->iconified;
        },
        std::nullopt);
}

std::optional<bool> GtkShell::window_has_focus(const std::string& label) {
    return on_main<std::optional<bool>>(
        [this, label]() -> std::optional<bool> {
            PageWindow* w = find(label);
            if (w == nullptr) return std::nullopt;
            return gtk_window_is_active(GTK_WINDOW(w->window)) != FALSE;
        },
        std::nullopt);
}

void GtkShell::announce(const std::string& text) {
    if (!accessibility_bridge_on()) return;
    post_to_main_thread([this, text] {
        if (!spoken_) spoken_ = std::make_unique<SpokenLine>();
        spoken_->say(text);
    });
}

std::optional<uint64_t> GtkShell::native_window_handle(const std::string& label) {
    return on_main<std::optional<uint64_t>>(
        [this, label]() -> std::optional<uint64_t> {
            PageWindow* w = find(label);
            if (w == nullptr) return std::nullopt;
            GdkWindow* gdk_window = gtk_widget_get_window(w->window);
            if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return std::nullopt;
            return static_cast<uint64_t>(gdk_x11_window_get_xid(gdk_window));
        },
        std::nullopt);
}

std::optional<std::string> GtkShell::on_web_process_failed(const std::string& label,
                                                           std::function<void(WebProcessFailure)> handler) {
    return on_main<std::optional<std::string>>(
        [this, label, handler = std::move(handler)]() mutable -> std::optional<std::string> {
            PageWindow* w = find(label);
            if (w == nullptr) return "no window " + label;
            w->onFailure = std::move(handler);
            return std::nullopt;
        },
        std::string("the event loop has ended"));
}

}  // namespace pluvo::gtk

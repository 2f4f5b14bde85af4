#include "platform/gtk/page_settle.h"

#include <webkit2/webkit2.h>

#include <functional>
#include <utility>

#include "platform/panic.h"

namespace pluvo::gtk {
namespace {

// Before a companion shrinks (the pet landing, its window going from the work area back to its
// own size), the page's last frame is what shows, kept where it was on the screen, until the page
// draws for the new size (page_windows.cpp). Under load the page can be far behind what it was
// sent, and that frame, painted where it was, shows the pet up in its fall above the small window
// it lands in: nothing at all. So the shrink waits until the page has drawn everything sent
// before it: the page answers from the rendering update after the one that began after all of
// it, and the frame of that update is in once the view draws next (it can come after the
// answer). A page that does not answer is waited for at most kSettleBoundMs; a frame that does
// not come, at most kFrameBoundMs after the answer. While the view shows an old frame in place
// (page_windows.cpp), its draws end there and the frame's bound ends the wait.
constexpr unsigned kSettleBoundMs = 1000;
constexpr unsigned kFrameBoundMs = 200;

struct SettleJob {
    std::function<void()> done;
    GtkWidget* view = nullptr;  // held until the job ends
    guint bound = 0;            // each source's id, 0 once it ran or was removed
    guint frame = 0;
    gulong drawn = 0;
    bool answered = false;  // the page's answer came (the job is freed once both are true)
    bool called = false;
};

void free_if_over(SettleJob* job) {
    if (!job->answered || !job->called) return;
    if (job->view != nullptr) g_object_unref(job->view);
    delete job;
}

void end_settle(SettleJob* job) {
    if (job->called) return;
    job->called = true;
    if (job->bound != 0) g_source_remove(std::exchange(job->bound, 0));
    if (job->frame != 0) g_source_remove(std::exchange(job->frame, 0));
    if (job->drawn != 0 && job->view != nullptr) g_signal_handler_disconnect(job->view, std::exchange(job->drawn, 0));
    guard_boundary([&] { job->done(); });
    free_if_over(job);
}

gboolean settle_bound_ran(gpointer data) {
    auto* job = static_cast<SettleJob*>(data);
    job->bound = 0;
    end_settle(job);
    return G_SOURCE_REMOVE;
}

gboolean settle_frame_ran(gpointer data) {
    auto* job = static_cast<SettleJob*>(data);
    job->frame = 0;
    end_settle(job);
    return G_SOURCE_REMOVE;
}

// The view drew the frame: the shrink follows at once, outside the draw.
gboolean settle_view_drew(GtkWidget*, cairo_t*, gpointer data) {
    auto* job = static_cast<SettleJob*>(data);
    if (job->drawn != 0) g_signal_handler_disconnect(job->view, std::exchange(job->drawn, 0));
    if (job->frame != 0) g_source_remove(job->frame);
    job->frame = g_idle_add_full(G_PRIORITY_HIGH, settle_frame_ran, job, nullptr);
    return FALSE;
}

void settle_answered(GObject* source, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<SettleJob*>(data);
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (value != nullptr) g_object_unref(value);
    job->answered = true;
    if (job->called) {
        free_if_over(job);
        return;
    }
    job->drawn = g_signal_connect_after(job->view, "draw", G_CALLBACK(settle_view_drew), job);
    job->frame = g_timeout_add(kFrameBoundMs, settle_frame_ran, job);
}

class PageSettle final : public WindowSettle {
public:
    void settle(GtkWidget* window, std::function<void()> done) override {
        auto* job = new SettleJob{std::move(done)};
        GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
        if (view == nullptr || !WEBKIT_IS_WEB_VIEW(view)) {
            // Nothing to wait for; still never from inside this call.
            job->answered = true;
            job->frame = g_idle_add(settle_frame_ran, job);
            return;
        }
        job->view = GTK_WIDGET(g_object_ref(view));
        job->bound = g_timeout_add(kSettleBoundMs, settle_bound_ran, job);
        static constexpr const char* kBody =
            "return new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(() => drawn(true))));";
        webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), kBody, -1, nullptr, nullptr, nullptr,
                                                       nullptr, settle_answered, job);
    }
};

}  // namespace

WindowSettle& page_window_settle() {
    static PageSettle settle;
    return settle;
}

}  // namespace pluvo::gtk

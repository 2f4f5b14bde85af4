#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gtk/desktop/gtk_desktop.h"
#include "platform/gtk/desktop/window_settle.h"
#include "support/gtk/test_display.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace pluvo::gtk {
namespace {

// What the server did to a window, as the compositor hears it: every configure notify, read on
// a connection of its own.
class ServerView {
public:
    explicit ServerView(Window window) : display_(XOpenDisplay(nullptr)), window_(window) {
        if (display_ == nullptr) return;
        XSelectInput(display_, window_, StructureNotifyMask);
        XSync(display_, False);
    }
    ~ServerView() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    ServerView(const ServerView&) = delete;
    ServerView& operator=(const ServerView&) = delete;
    bool ok() const { return display_ != nullptr; }

    // The geometries seen since the last call.
    std::vector<WindowBox> take() {
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
                const XConfigureEvent& c = event.xconfigure;
                seen_.push_back(WindowBox{c.x, c.y, c.width, c.height});
            }
        }
        return std::exchange(seen_, {});
    }

private:
    Display* display_;
    Window window_;
    std::vector<WindowBox> seen_;
};

class PlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!testing::test_display(&why)) GTEST_SKIP() << why;
        desktop_ = GtkDesktop::create();
        ASSERT_NE(desktop_, nullptr);
        // A companion as the program makes one: a popup, shown, at its first place.
        window_ = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_move(GTK_WINDOW(window_), 200, 100);
        gtk_window_resize(GTK_WINDOW(window_), 300, 330);
        gtk_widget_show(window_);
        xid_ = GDK_WINDOW_XID(gtk_widget_get_window(window_));
        view_ = std::make_unique<ServerView>(xid_);
        ASSERT_TRUE(view_->ok());
        ASSERT_TRUE(settles_at(WindowBox{200, 100, 300, 330}));
        view_->take();
    }
    void TearDown() override {
        view_.reset();
        if (window_ != nullptr) gtk_widget_destroy(window_);
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // Runs the main loop until the server has the window at `box` and GTK has laid it out at
    // that size; false after a generous ceiling.
    bool settles_at(const WindowBox& box) {
        // A tick wakes the loop now and then, so a window that never gets there fails the test
        // at the ceiling instead of waiting for an event that never comes.
        const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        const bool there = loop_until(box);
        g_source_remove(tick);
        return there;
    }
    bool loop_until(const WindowBox& box) {
        const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < ceiling) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            Window root = 0;
            Window child = 0;
            int x = 0;
            int y = 0;
            unsigned width = 0;
            unsigned height = 0;
            unsigned border = 0;
            unsigned depth = 0;
            Display* display = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(window_));
            XGetGeometry(display, xid_, &root, &x, &y, &width, &height, &border, &depth);
            XTranslateCoordinates(display, xid_, root, 0, 0, &x, &y, &child);
            if (WindowBox{x, y, static_cast<int32_t>(width), static_cast<int32_t>(height)} == box &&
                gtk_widget_get_allocated_width(window_) == box.width &&
                gtk_widget_get_allocated_height(window_) == box.height) {
                return true;
            }
            g_main_context_iteration(nullptr, TRUE);  // the next event, or GTK's next frame
        }
        return false;
    }

    std::unique_ptr<GtkDesktop> desktop_;
    GtkWidget* window_ = nullptr;
    Window xid_ = 0;
    std::unique_ptr<ServerView> view_;
};

// The pet picked up (its window grows over the work area), landing (back to its own size at
// its spot) and walking (a move alone): the server never holds the window at the new place
// with the old size, nor the reverse, so no frame shows the old content in the wrong place.
TEST_F(PlaceTest, AShownWindowTakesItsNewPlaceAndSizeInOneStep) {
    struct Case {
        const char* what;
        WindowBox to;
    };
    const Case cases[] = {
        {"picked up", WindowBox{0, 0, 640, 480}},
        {"landing", WindowBox{120, 150, 300, 330}},
        {"a step", WindowBox{114, 150, 300, 330}},
        {"picked up again", WindowBox{0, 0, 640, 480}},
    };
    WindowBox from{200, 100, 300, 330};
    for (const Case& c : cases) {
        desktop_->place_window(xid_, c.to);
        ASSERT_TRUE(settles_at(c.to)) << c.what;
        const std::vector<WindowBox> seen = view_->take();
        EXPECT_FALSE(seen.empty()) << c.what;
        for (const WindowBox& b : seen) {
            EXPECT_TRUE(b == c.to || b == from)
                << c.what << ": the server held the window at " << b.x << "," << b.y << " " << b.width << "x"
                << b.height;
        }
        EXPECT_EQ(desktop_->window_box(xid_), c.to) << c.what;
        from = c.to;
    }
}

// Stands for a page that draws in a process of its own: the test says when it has caught up.
class HeldSettle final : public WindowSettle {
public:
    void settle(GtkWidget*, std::function<void()> done) override {
        ++asked;
        waiting.push_back(std::move(done));
    }
    void catch_up() {
        for (std::function<void()>& done : std::exchange(waiting, {})) done();
    }
    int asked = 0;
    std::vector<std::function<void()>> waiting;
};

// A window whose content lags (the pet's page) shrinks only when that content has caught up, so
// its last frame, kept in place, shows what the window is about to show; growing never waits, and
// the newest of the requests made meanwhile is the one applied.
TEST_F(PlaceTest, AShrinkWaitsForTheWindowsContentAndAGrowDoesNot) {
    HeldSettle settle;
    g_object_set_data(G_OBJECT(window_), kWindowSettleKey, static_cast<WindowSettle*>(&settle));
    const WindowBox cover{0, 0, 640, 480};
    const WindowBox landing{120, 150, 300, 330};
    const WindowBox step{126, 150, 300, 330};

    desktop_->place_window(xid_, cover);  // picked up
    ASSERT_TRUE(settles_at(cover));
    EXPECT_EQ(settle.asked, 0);

    struct Case {
        const char* what;
        bool picked_up_again;  // a grow comes while the shrink waits
    };
    for (const Case c : {Case{"landing, then a step while it waits", false}, Case{"picked up again", true}}) {
        const int asked = settle.asked;
        desktop_->place_window(xid_, landing);
        ASSERT_TRUE(settles_at(cover)) << c.what;
        EXPECT_EQ(settle.asked, asked + 1) << c.what;
        // The hit test takes the window as where it is going.
        EXPECT_EQ(desktop_->window_box(xid_), landing) << c.what;
        if (c.picked_up_again) {
            desktop_->place_window(xid_, cover);
            ASSERT_TRUE(settles_at(cover)) << c.what;
            settle.catch_up();  // the wait's end moves nothing now
            ASSERT_TRUE(settles_at(cover)) << c.what;
            EXPECT_EQ(desktop_->window_box(xid_), cover) << c.what;
        } else {
            desktop_->place_window(xid_, step);
            ASSERT_TRUE(settles_at(cover)) << c.what;
            EXPECT_EQ(settle.asked, asked + 1) << c.what << ": one wait for both";
            settle.catch_up();
            ASSERT_TRUE(settles_at(step)) << c.what;
            desktop_->place_window(xid_, cover);
            ASSERT_TRUE(settles_at(cover)) << c.what;
        }
        view_->take();
    }
    g_object_set_data(G_OBJECT(window_), kWindowSettleKey, nullptr);
}

// A hidden window placed and then shown appears at once where it was put, at its size.
TEST_F(PlaceTest, AHiddenWindowShowsWhereItWasPlaced) {
    gtk_widget_hide(window_);
    desktop_->place_window(xid_, WindowBox{0, 100, 372, 224});
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gtk_widget_show(window_);
    ASSERT_TRUE(settles_at(WindowBox{0, 100, 372, 224}));
}

// The pointer rests while the window moves under it (the pet's window held inside the screen as
// its card opens): X reports no motion for that, so the window's content is told where the
// pointer now is in it, as a move of the pointer would tell it. A pointer beside the window, or
// one whose button is held (a drag, whose own moves tell it), gets nothing.
TEST_F(PlaceTest, AWindowMovedUnderARestingPointerHearsWhereThePointerNowIs) {
    struct Case {
        const char* what;
        int pointer_x, pointer_y;
        bool button;
        WindowBox to;
        bool heard;  // at the pointer's place in the window at `to`
    };
    const Case cases[] = {
        {"moved left under it", 350, 300, false, WindowBox{128, 100, 300, 330}, true},
        {"moved up and right under it", 350, 300, false, WindowBox{150, 40, 300, 330}, true},
        {"beside it", 50, 50, false, WindowBox{200, 100, 300, 330}, false},
        {"moved under it with the button held", 350, 300, true, WindowBox{128, 100, 300, 330}, false},
    };
    Display* mouse = XOpenDisplay(nullptr);
    ASSERT_NE(mouse, nullptr);
    std::vector<std::pair<double, double>> heard;
    gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK);
    gboolean (*hear)(GtkWidget*, GdkEventMotion*, gpointer) = [](GtkWidget*, GdkEventMotion* e, gpointer data) -> gboolean {
        static_cast<std::vector<std::pair<double, double>>*>(data)->emplace_back(e->x, e->y);
        return FALSE;
    };
    const gulong handler = g_signal_connect(window_, "motion-notify-event", G_CALLBACK(hear), &heard);
    for (const Case& c : cases) {
        XTestFakeMotionEvent(mouse, -1, c.pointer_x, c.pointer_y, CurrentTime);
        if (c.button) XTestFakeButtonEvent(mouse, 1, True, CurrentTime);
        XSync(mouse, False);
        // The pointer's own moves (and the button) have reached the window and were handled.
        gdk_display_sync(gdk_display_get_default());
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        heard.clear();
        desktop_->place_window(xid_, c.to);
        ASSERT_TRUE(settles_at(c.to)) << c.what;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (c.heard) {
            ASSERT_FALSE(heard.empty()) << c.what;
            EXPECT_EQ(heard.back(), std::make_pair(double(c.pointer_x - c.to.x), double(c.pointer_y - c.to.y))) << c.what;
        } else {
            EXPECT_TRUE(heard.empty()) << c.what << ": heard a move to " << heard.front().first << ","
                                       << heard.front().second;
        }
        if (c.button) XTestFakeButtonEvent(mouse, 1, False, CurrentTime);
        XSync(mouse, False);
    }
    g_signal_handler_disconnect(window_, handler);
    XCloseDisplay(mouse);
}

}  // namespace
}  // namespace pluvo::gtk

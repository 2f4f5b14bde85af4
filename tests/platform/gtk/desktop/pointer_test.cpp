#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/gtk/desktop/gtk_desktop.h"
#include "support/gtk/test_display.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace pluvo::gtk {
namespace {

// Stands for the user's mouse: XTest input goes through the server's devices as a real mouse
// does. A warp is what automation tools and remote desktops do instead.
class Mouse {
public:
    Mouse() : display_(XOpenDisplay(nullptr)) {}
    ~Mouse() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    Mouse(const Mouse&) = delete;
    Mouse& operator=(const Mouse&) = delete;
    bool ok() const { return display_ != nullptr; }

    void move(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False);
    }
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
        XSync(display_, False);
    }
    void warp(int x, int y) {
        XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
        XSync(display_, False);
    }

private:
    Display* display_;
};

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!testing::test_display(&why)) GTEST_SKIP() << why;
        desktop_ = GtkDesktop::create();
        ASSERT_NE(desktop_, nullptr);
        mouse_ = std::make_unique<Mouse>();  // once the display is there
        ASSERT_TRUE(mouse_->ok());
    }
    std::unique_ptr<GtkDesktop> desktop_;
    std::unique_ptr<Mouse> mouse_;
};

bool at(const std::optional<PointerReading>& r, int x, int y, bool held) {
    return r && r->x == x && r->y == y && r->primaryHeld == held;
}

// The hit-test thread follows the pointer: a still pointer is answered without asking the
// server, yet a move or a press shows in the very next reading.
TEST_F(PointerTest, AFollowingThreadSeesEveryMoveAndPressAtOnce) {
    std::thread([&] {
        desktop_->follow_pointer();
        mouse_->move(100, 120);
        EXPECT_TRUE(at(desktop_->read_pointer(), 100, 120, false));
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(at(desktop_->read_pointer(), 100, 120, false)) << i;
        mouse_->move(400, 300);
        EXPECT_TRUE(at(desktop_->read_pointer(), 400, 300, false));
        mouse_->button(true);
        EXPECT_TRUE(at(desktop_->read_pointer(), 400, 300, true));
        mouse_->move(410, 305);
        EXPECT_TRUE(at(desktop_->read_pointer(), 410, 305, true));
        mouse_->button(false);
        EXPECT_TRUE(at(desktop_->read_pointer(), 410, 305, false));
    }).join();
}

// A warp makes no device event: a following thread still sees it within four readings.
TEST_F(PointerTest, AWarpShowsWithinFourReadings) {
    std::thread([&] {
        desktop_->follow_pointer();
        mouse_->move(50, 60);
        EXPECT_TRUE(at(desktop_->read_pointer(), 50, 60, false));
        mouse_->warp(300, 200);
        int readings = 0;
        while (readings < 10 && !at(desktop_->read_pointer(), 300, 200, false)) ++readings;
        EXPECT_LT(readings, 4);
    }).join();
}

// The following thread sleeps between readings until something can have changed: a move or a
// press (raw input), a writer's wake, or, with a warp check, a warp found by asking.
TEST_F(PointerTest, AWaitEndsOnAMoveAPressAWakeOrAWarp) {
    std::thread([&] {
        desktop_->follow_pointer();
        mouse_->move(60, 70);
        EXPECT_TRUE(at(desktop_->read_pointer(), 60, 70, false));
        struct Case {
            const char* what;
            std::function<void()> act;
            int x, y;
            bool held;
            std::optional<std::chrono::milliseconds> warp_check;
        };
        const Case cases[] = {
            {"move", [&] { mouse_->move(200, 210); }, 200, 210, false, std::nullopt},
            {"press", [&] { mouse_->button(true); }, 200, 210, true, std::nullopt},
            {"release", [&] { mouse_->button(false); }, 200, 210, false, std::nullopt},
            {"wake", [&] { std::thread([&] { desktop_->wake_pointer_follower(); }).join(); }, 200, 210, false,
             std::nullopt},
            {"warp", [&] { mouse_->warp(500, 400); }, 500, 400, false, std::chrono::milliseconds(20)},
        };
        for (const Case& c : cases) {
            c.act();
            desktop_->wait_for_pointer(c.warp_check);  // would never return otherwise
            EXPECT_TRUE(at(desktop_->read_pointer(), c.x, c.y, c.held)) << c.what;
        }
    }).join();
}

// Threads that read the pointer now and then (the drags) ask the server every time.
TEST_F(PointerTest, AThreadThatDoesNotFollowAsksEachTime) {
    std::thread([&] {
        mouse_->move(20, 30);
        EXPECT_TRUE(at(desktop_->read_pointer(), 20, 30, false));
        mouse_->warp(310, 210);
        EXPECT_TRUE(at(desktop_->read_pointer(), 310, 210, false));
    }).join();
}

}  // namespace
}  // namespace pluvo::gtk

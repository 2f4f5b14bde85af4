// The X readings against a real X server (Xvfb) started for the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/sensors/linux_sensors.h"
#include "platform/gtk/sensors/x11_desktop.h"
#include "support/processes.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pluvo {
namespace {

// Nothing listens here, so the lock questions answer "present" at once.
constexpr const char* kNoBus = "unix:path=/nonexistent-pluvo-test/bus";

// One Xvfb serves the whole suite, and each test opens its own Display. No window manager runs, so
// the tests write _NET_ACTIVE_WINDOW and window states themselves.
class X11Sensors : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning without a server lets SetUp report the skip for each test.
        if (!testing::program_installed("Xvfb")) return;
        // -displayfd makes Xvfb choose a free display number and write it to that descriptor.
        // -noreset keeps the server from resetting when the last client disconnects between tests.
        server_ = testing::ServerProcess::start({"Xvfb", "-displayfd", "{fd}", "-nolisten", "tcp",
                                                 "-noreset", "-screen", "0", "800x600x24"});
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!testing::program_installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
        // A failure rather than a skip: Xvfb is installed but did not start.
        ASSERT_TRUE(server_.has_value()) << "Xvfb did not start";
        // A first line of "1" gives the display name ":1".
        display_name_ = ":" + server_->first_line();
        display_ = XOpenDisplay(display_name_.c_str());
        ASSERT_NE(display_, nullptr);
        root_ = DefaultRootWindow(display_);
    }
    void TearDown() override {
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    LinuxSensorsConfig config() const {
        LinuxSensorsConfig c;
        c.x_display = display_name_;
        // Unreachable buses make the lock questions answer "present" at once, leaving presence to
        // the X readings alone.
        c.system_bus_address = kNoBus;
        c.session_bus_address = kNoBus;
        return c;
    }

    // With only_if_exists False, the atom is created when the server does not know it yet.
    Atom atom(const char* name) { return XInternAtom(display_, name, False); }

    // Xlib takes format-32 property data as an array of long, whatever the width of long, and the
    // count is in items, not bytes. An empty vector leaves the property with no items.
    void set_cardinals(Window window, const char* property, Atom type,
                       const std::vector<long>& values) {
        XChangeProperty(display_, window, atom(property), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()),
                        static_cast<int>(values.size()));
    }

    // What a window manager does when a window becomes active.
    void make_active(Window window) {
        set_cardinals(root_, "_NET_ACTIVE_WINDOW", XA_WINDOW, {static_cast<long>(window)});
        // XSync waits until the server has applied the change, so the sensors' own connection sees
        // it at once.
        XSync(display_, False);
    }

    Window new_window(const std::vector<const char*>& states, std::optional<long> pid) {
        const Window window = XCreateSimpleWindow(display_, root_, 0, 0, 200, 100, 0, 0, 0);
        std::vector<long> atoms;
        for (const char* state : states) atoms.push_back(static_cast<long>(atom(state)));
        if (!atoms.empty()) set_cardinals(window, "_NET_WM_STATE", XA_ATOM, atoms);
        if (pid) set_cardinals(window, "_NET_WM_PID", XA_CARDINAL, {*pid});
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    // Shared by every test in the suite and defined out of line below.
    static std::optional<testing::ServerProcess> server_;
    std::string display_name_;
    Display* display_ = nullptr;
    Window root_ = 0;
};

std::optional<testing::ServerProcess> X11Sensors::server_;

// Idle time is in milliseconds: small right after input, over a second once 1.5 s have passed
// without any (the server's own clock, so this one test waits for real).
TEST_F(X11Sensors, IdleIsSmallRightAfterInputAndCountsMilliseconds) {
    // Moving the pointer with xdotool counts as input, which resets the server's idle timer.
    if (!testing::program_installed("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    X11Desktop desktop(display_name_);
    ASSERT_TRUE(desktop.idle_millis().has_value()) << "the screen-saver extension answers";

    ASSERT_EQ(testing::run_program({"xdotool", "mousemove", "17", "23"}, {"DISPLAY=" + display_name_}),
              std::optional<int>(0));
    const auto input = std::chrono::steady_clock::now();
    const std::optional<uint64_t> idle = desktop.idle_millis();
    ASSERT_TRUE(idle.has_value());
    EXPECT_LT(*idle, 1000u);

    LinuxSensors sensors(config());
    EXPECT_LT(sensors.idle_millis(), 1000u);

    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // waited is measured from after xdotool returned. The upper bound of waited + 1000 leaves
    // slack for the server's timer, which started at the move itself.
    const uint64_t waited = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - input).count());
    // value_or(0) turns a missing X11Desktop reading into a failure of the lower bound.
    for (const uint64_t later : {desktop.idle_millis().value_or(0), sensors.idle_millis()}) {
        EXPECT_GT(later, 1000u);
        EXPECT_LE(later, waited + 1000u);
    }
}

// Each case builds a window, may exclude or destroy it, makes it active, and reads presence. Only
// an active full-screen window of another process or of an unknown pid gives busy; own_pid + 1
// only has to differ from the test's own pid.
TEST_F(X11Sensors, ActiveFullScreenWindowMarksBusy) {
    const long own_pid = getpid();
    const long other_pid = own_pid + 1;
    struct Case {
        const char* name;
        std::vector<const char*> states;
        std::optional<long> pid;
        bool excluded;
        bool destroyed;
        Presence presence;
    };
    const std::vector<Case> cases = {
        {"full screen, another process",
         {"_NET_WM_STATE_FULLSCREEN"},
         other_pid,
         false,
         false,
         Presence::busy},
        {"full screen among other states",
         {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_FOCUSED"},
         other_pid,
         false,
         false,
         Presence::busy},
        {"full screen without a pid",
         {"_NET_WM_STATE_FULLSCREEN"},
         std::nullopt,
         false,
         false,
         Presence::busy},
        {"maximised is not full screen",
         {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
         other_pid,
         false,
         false,
         Presence::normal},
        {"no state", {}, other_pid, false, false, Presence::normal},
        {"our own full-screen window",
         {"_NET_WM_STATE_FULLSCREEN"},
         own_pid,
         false,
         false,
         Presence::normal},
        {"a window we excluded",
         {"_NET_WM_STATE_FULLSCREEN"},
         std::nullopt,
         true,
         false,
         Presence::normal},
        {"the active window just closed",
         {"_NET_WM_STATE_FULLSCREEN"},
         other_pid,
         false,
         true,
         Presence::normal},
    };
    // A single LinuxSensors serves every case, so each reading must follow the currently active
    // window.
    LinuxSensors sensors(config());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Window window = new_window(c.states, c.pid);
        if (c.excluded) sensors.exclude_window(window);
        // Destroyed before it is made active, so _NET_ACTIVE_WINDOW names a window that no longer
        // exists, and the reading must still be normal.
        if (c.destroyed) XDestroyWindow(display_, window);
        make_active(window);
        EXPECT_EQ(sensors.presence(), c.presence);
        EXPECT_EQ(sensors.screen_busy(), c.presence == Presence::busy);
        // Windows are removed after each case so they do not pile up; a destroyed one is already
        // gone.
        if (!c.destroyed) XDestroyWindow(display_, window);
        XSync(display_, False);
    }
}

TEST_F(X11Sensors, BusyFollowsTheActiveWindow) {
    LinuxSensors sensors(config());
    EXPECT_EQ(sensors.presence(), Presence::normal) << "no active window yet";

    const Window game = new_window({"_NET_WM_STATE_FULLSCREEN"}, getpid() + 1);
    const Window editor = new_window({}, getpid() + 1);
    make_active(game);
    EXPECT_EQ(sensors.presence(), Presence::busy);
    make_active(editor);
    EXPECT_EQ(sensors.presence(), Presence::normal);
    // None (0) as the active window reads as normal.
    make_active(None);
    EXPECT_EQ(sensors.presence(), Presence::normal);

    make_active(game);
    // An exclusion made after the window became active takes effect at the next reading, and
    // include_window reverses it.
    sensors.exclude_window(game);
    EXPECT_EQ(sensors.presence(), Presence::normal);
    sensors.include_window(game);
    EXPECT_EQ(sensors.presence(), Presence::busy);

    // Leaving full screen is seen on the next reading.
    set_cardinals(game, "_NET_WM_STATE", XA_ATOM, {});
    XSync(display_, False);
    EXPECT_EQ(sensors.presence(), Presence::normal);
}

// Our error handler is process-wide: it must drop only the errors of the sensors' own
// connection. An error on any other connection still reaches the handler that was there
// before (here Xlib's default, which reports it and ends the process).
TEST_F(X11Sensors, ErrorsOnOtherConnectionsAreNotSwallowed) {
    // The "fast" style runs the statement in a forked child without re-executing the test binary,
    // so the child can use the fixture's display name and config().
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string name = display_name_;
    // Xlib's default error handler prints the error, which names BadWindow, and exits with status
    // 1; codes 3 and 4 mark the child's own early failures.
    EXPECT_EXIT(
        {
            // The child talks over connections of its own, never over the test's.
            Display* other = XOpenDisplay(name.c_str());
            if (other == nullptr) _exit(3);
            const Window root = DefaultRootWindow(other);
            const Window gone = XCreateSimpleWindow(other, root, 0, 0, 10, 10, 0, 0, 0);
            XDestroyWindow(other, gone);
            const long active = static_cast<long>(gone);
            XChangeProperty(other, root, XInternAtom(other, "_NET_ACTIVE_WINDOW", False), XA_WINDOW,
                            32, PropModeReplace, reinterpret_cast<const unsigned char*>(&active),
                            1);
            XSync(other, False);

            LinuxSensors sensors(config());
            if (sensors.presence() != Presence::normal) _exit(4);  // its BadWindow: dropped

            XMapWindow(other, gone);  // a BadWindow on another connection
            XSync(other, False);
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "BadWindow");
}

// With no X server and unreachable buses, readings fall back to 0 ms idle and normal presence, and
// the repeated reading exercises a second connection attempt.
TEST(X11SensorsWithoutDisplay, EveryReadingIsHarmless) {
    LinuxSensorsConfig config;
    config.x_display = ":65533";  // no server there
    config.system_bus_address = kNoBus;
    config.session_bus_address = kNoBus;
    LinuxSensors sensors(config);
    EXPECT_EQ(sensors.idle_millis(), 0u);
    EXPECT_EQ(sensors.presence(), Presence::normal);
    EXPECT_EQ(sensors.idle_millis(), 0u) << "and again, retrying the connection";
    // X11Desktop reports the missing server as nullopt, whereas LinuxSensors reports 0.
    EXPECT_FALSE(X11Desktop(":65533").idle_millis().has_value());
}

}  // namespace
}  // namespace pluvo

/*
 * Checks the dashboard window: its size derived from the primary monitor, how show_dashboard
 * builds, reuses or drops the window through a simulated shell, and how opening runs on a spawned
 * thread and aborts when no thread can be spawned. The shell fake records each call as text, so
 * tests compare call sequences directly.
 */
#include "app/dashboard_window.h"

#include <gtest/gtest.h>

#include "app/panic.h"

#include <cmath>
#include <csignal>
#include <limits>

#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_threads.h"

namespace pluvo {
namespace {

TEST(DashboardSize, FollowsThePrimaryMonitor) {
    struct Case {
        std::optional<MonitorInfo> monitor;
        double w, h, minW, minH;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {MonitorInfo{0, 0, 1920, 1080, 1.0}, 1000, 680, 820, 540},
        {MonitorInfo{0, 0, 1366, 768, 1.25}, 1000, 566.4, 820, 540},
        {MonitorInfo{0, 0, 1280, 720, 1.5}, 1280 / 1.5 * 0.94, 432, 1280 / 1.5 * 0.94, 432},
        {std::nullopt, 1000, 680, 820, 540},
        // A monitor reported without a size would give a window of negative height.
        {MonitorInfo{0, 0, 0, 0, 1.0}, 1000, 680, 820, 540},
        {MonitorInfo{0, 0, 1920, 40, 1.0}, 1000, 680, 820, 540},
        {MonitorInfo{0, 0, 1920, 1080, nan}, 1000, 680, 820, 540},
    };
    for (const auto& c : cases) {
        const DashboardSize s = dashboard_size(c.monitor);
        const std::string where = c.monitor ? std::to_string(c.monitor->width) + "x" + std::to_string(c.monitor->height)
                                            : std::string("no monitor");
        EXPECT_NEAR(s.width, c.w, 1e-9) << where;
        EXPECT_NEAR(s.height, c.h, 1e-9) << where;
        EXPECT_NEAR(s.minWidth, c.minW, 1e-9) << where;
        EXPECT_NEAR(s.minHeight, c.minH, 1e-9) << where;
    }
}

// The window is opened on its page and then focused, in that order, with its height taken from the
// monitor.
TEST(ShowDashboard, BuildsTheWindowOnItsPageAndFocusesIt) {
    sim::SimShell shell;
    shell.set_primary_monitor(MonitorInfo{0, 0, 1366, 768, 1.25});
    show_dashboard(shell);
    auto w = shell.window("dashboard");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->spec.page, "index.html");
    EXPECT_EQ(w->spec.title, "Pluvo");
    EXPECT_DOUBLE_EQ(w->spec.height, 566.4);
    EXPECT_EQ(w->spec.backgroundRgba, 0x0B0D10FFu);
    EXPECT_TRUE(w->spec.visible && w->spec.focused && w->spec.decorations && w->spec.focusable);
    EXPECT_EQ(shell.calls(), (std::vector<std::string>{"open_page_window dashboard", "focus_window dashboard"}));
}

// A second call restores, shows and focuses the existing window instead of opening it again.
TEST(ShowDashboard, AnExistingDashboardIsRestoredShownAndFocused) {
    sim::SimShell shell;
    show_dashboard(shell);
    show_dashboard(shell);
    EXPECT_EQ(shell.calls(), (std::vector<std::string>{"open_page_window dashboard", "focus_window dashboard",
                                                       "restore_window dashboard", "show_window dashboard",
                                                       "focus_window dashboard"}));
}

// When opening fails, nothing more is asked of the shell: no focus follows.
TEST(ShowDashboard, AFailedBuildIsDropped) {
    sim::SimShell shell;
    shell.fail_open("dashboard", "no display");
    show_dashboard(shell);
    EXPECT_EQ(shell.calls(), std::vector<std::string>{"open_page_window dashboard"});
}

// handle_second_launch hands the work to a thread with an empty name; the window appears only once
// the test runs that thread's body.
TEST(OpenDashboard, RunsOnItsOwnThreadAndReturnsAtOnce) {
    sim::SimShell shell;
    sim::SimThreads threads;
    handle_second_launch(shell, threads, {"pluvo", "--autostart"}, "/home");
    EXPECT_FALSE(shell.find_window("dashboard"));  // nothing yet: the thread has not run
    auto t = threads.take("");
    ASSERT_TRUE(t);
    t->body();
    EXPECT_TRUE(shell.find_window("dashboard"));
}

TEST(OpenDashboard, NoThreadIsFatal) {
    // The threadsafe style runs the death check in a freshly started process instead of forking
    // this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    install_panic_hook({});  // the report goes to standard error
    sim::SimShell shell;
    sim::SimThreads threads;
    threads.fail_spawns_named("");
    // With spawning made to fail, open_dashboard must abort, and the report on standard error must
    // contain "failed to spawn thread".
    EXPECT_EXIT(open_dashboard(shell, threads), ::testing::KilledBySignal(SIGABRT), "failed to spawn thread");
}

}  // namespace
}  // namespace pluvo

/*
 * Checks when a failed web process restarts the program, and the crash handlers that apply that
 * rule to each companion window. claims_restart is tested directly on a table of failure kinds and
 * elapsed times, with a fresh flag for each row. The fixture then registers one handler per
 * window, all sharing one clock and one started flag. A failure reported through the sim shell
 * therefore spawns at most one restart thread, which the test runs by hand, and a spawn that fails
 * ends the process.
 */
#include "app/startup/crash_restart.h"

#include <gtest/gtest.h>

#include "app/panic.h"

#include <chrono>
#include <csignal>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_threads.h"

namespace pluvo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(CrashRestart, OnlyARendererExitAfterAFullMinuteRestarts) {
    struct Case {
        WebProcessFailure kind;
        Duration elapsed;
        bool restarts;
    };
    // Only the two exit kinds restart; for a renderer the boundary lies at exactly 60 s.
    const Case cases[] = {
        {WebProcessFailure::render_exited, seconds(60), true},
        {WebProcessFailure::browser_exited, seconds(600), true},
        {WebProcessFailure::render_exited, seconds(59), false},
        {WebProcessFailure::render_exited, milliseconds(59'999), false},  // 59 whole seconds
        {WebProcessFailure::render_unresponsive, seconds(600), false},
        {WebProcessFailure::other, seconds(600), false},
    };
    for (const auto& c : cases) {
        // A fresh flag per row: a claim sets it to 1, so a shared flag would make later rows find
        // the restart already claimed.
        std::atomic<uint8_t> started{0};
        const Instant since{seconds(5)};
        EXPECT_EQ(claims_restart(c.kind, since, since + c.elapsed, started), c.restarts)
            << static_cast<int>(c.kind) << " after " << c.elapsed.count();
        EXPECT_EQ(started.load(), c.restarts ? 1 : 0);
    }
}

class CrashHandlers : public ::testing::Test {
protected:
    CrashHandlers() {
        // Both windows are registered at the same instant with the same started flag, which is
        // what lets one restart cover both.
        for (const char* label : {"island", "pet"}) {
            WindowSpec spec;
            spec.label = label;
            (void)shell.open_page_window(spec);
            register_crash_handler(shell, threads, clock, label, clock.instant_now(), started);
        }
    }
    // Runs the restart threads that were started, as the system would.
    int run_restart_threads() {
        int n = 0;
        // Restart threads are spawned under the empty name; take hands them out one by one until
        // none remain, and each body runs here synchronously.
        while (auto t = threads.take("")) {
            t->body();
            ++n;
        }
        return n;
    }
    sim::SimClock clock;
    sim::SimShell shell;
    sim::SimThreads threads;
    std::atomic<uint8_t> started{0};
};

TEST_F(CrashHandlers, BothCompanionsFailingTogetherRestartOnce) {
    // 61 s is past the one-minute line, so the first failure claims the restart and the second
    // finds the flag already set and spawns nothing.
    clock.advance(seconds(61));
    EXPECT_TRUE(shell.fail_web_process("island", WebProcessFailure::render_exited));
    EXPECT_TRUE(shell.fail_web_process("pet", WebProcessFailure::render_exited));
    EXPECT_EQ(run_restart_threads(), 1);
    EXPECT_EQ(shell.restarts(), 1);
}

TEST_F(CrashHandlers, AnEarlyFailureLeavesTheRestartForALaterOne) {
    // At 59 s the exit is too early and an unresponsive renderer never qualifies, so neither sets
    // the flag and the exit one second later can still claim it.
    clock.advance(seconds(59));
    shell.fail_web_process("island", WebProcessFailure::render_exited);
    shell.fail_web_process("pet", WebProcessFailure::render_unresponsive);
    EXPECT_EQ(run_restart_threads(), 0);
    clock.advance(seconds(1));
    shell.fail_web_process("pet", WebProcessFailure::render_exited);
    EXPECT_EQ(run_restart_threads(), 1);
    EXPECT_EQ(shell.restarts(), 1);
}

TEST_F(CrashHandlers, NoThreadForTheRestartIsFatal) {
    // The threadsafe style re-executes the test binary for the death test instead of forking the
    // running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    install_panic_hook({});  // the report goes to standard error
    threads.fail_spawns_named("");
    clock.advance(seconds(60));
    EXPECT_EXIT(shell.fail_web_process("island", WebProcessFailure::render_exited),
                ::testing::KilledBySignal(SIGABRT), "failed to spawn thread");
}

}  // namespace
}  // namespace pluvo

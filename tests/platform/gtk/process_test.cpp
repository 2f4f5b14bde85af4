#include "platform/gtk/process.h"

#include <glib-unix.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace pluvo::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// Children of this process that have ended and not been collected.
int zombie_children() {
    int zombies = 0;
    for (const pid_t pid : child_processes()) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') ++zombies;
    }
    return zombies;
}

// The image after a restart, as the program is: it starts by collecting what the image before
// left, then runs its loop for a while. Its exit code is the number of children left, or
// kTimerArmed when waiting for the one still running armed a timer (the loop would wake on its own).
constexpr int kTimerArmed = 50;

bool loop_timer_armed() {
    GMainContext* loop = g_main_context_default();
    g_main_context_acquire(loop);
    gint priority = 0;
    g_main_context_prepare(loop, &priority);
    GPollFD fds[16];
    gint timeout = 0;
    const gint n = g_main_context_query(loop, priority, &timeout, fds, 16);
    g_main_context_check(loop, priority, fds, n < 16 ? n : 16);
    g_main_context_release(loop);
    return timeout >= 0;
}

[[noreturn]] void act_as_restarted_image() {
    reap_inherited_children(nullptr);
    if (loop_timer_armed()) _exit(kTimerArmed);
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until && zombie_children() + static_cast<int>(child_processes().size()) > 0) {
        g_main_context_iteration(nullptr, FALSE);
        ::usleep(10'000);
    }
    _exit(zombie_children() + static_cast<int>(child_processes().size()));
}

// Before gtest starts: the re-executed test program plays the restarted image.
const bool kRestarted = [] {
    if (std::getenv("PLUVO_TEST_RESTARTED_IMAGE") != nullptr) act_as_restarted_image();
    return false;
}();

// The image before a restart leaves children behind: one that has ended already and one that
// ends a moment after the new image started (the web processes notice their parent is gone at
// different times). The new image collects both.
TEST(Restart, LeavesNoZombies) {
    const pid_t image = ::fork();
    ASSERT_GE(image, 0);
    if (image == 0) {
        if (::fork() == 0) _exit(0);  // ends at once: a zombie by the time of the exec
        if (::fork() == 0) {
            ::usleep(300'000);
            _exit(0);
        }
        ::usleep(100'000);
        ::setenv("PLUVO_TEST_RESTARTED_IMAGE", "1", 1);
        char self[] = "/proc/self/exe";
        char* args[] = {self, nullptr};
        ::execv(self, args);
        _exit(100);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(image, &status, 0), image);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), kTimerArmed) << "the loop wakes by itself while a child runs";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "children left uncollected after the restart";
}

TEST(ExitSignals, BlockedFromTheStartAndTakenWhenTheLoopRuns) {
    block_exit_signals();
    ::raise(SIGHUP);  // would end the process if it were not blocked
    sigset_t pending;
    sigpending(&pending);
    EXPECT_TRUE(sigismember(&pending, SIGHUP));
    // The loop's handler takes it once unblocked.
    int seen = 0;
    const guint source = g_unix_signal_add(
        SIGHUP, [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_CONTINUE;
        },
        &seen);
    unblock_exit_signals();
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (seen == 0 && Clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    g_source_remove(source);
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace pluvo::gtk

/*
 * Decides whether a failed web process restarts the program and starts that restart on its own
 * thread. register_crash_handler hooks a window's failure callback to handle_webview_crash. That
 * handler asks claims_restart and spawns the restart thread. The shared atomic flag makes the
 * first qualifying failure the only one that restarts.
 */
#include "app/startup/crash_restart.h"

#include <chrono>

#include "app/panic.h"

namespace pluvo {

std::atomic<uint8_t>& restart_started() {
    static std::atomic<uint8_t> flag{0};
    return flag;
}

bool claims_restart(WebProcessFailure kind, Instant guard_since, Instant now, std::atomic<uint8_t>& started) {
    if (static_cast<uint8_t>(kind) >= 2) return false;
    const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(now - guard_since).count();
    // Counted in whole seconds, truncated: a failure 59.9 s after guard_since still does not
    // restart.
    if (whole_seconds < 60) return false;
    return started.exchange(1) == 0;
}

void handle_webview_crash(Shell& shell, Threads& threads, Clock& clock, WebProcessFailure kind,
                          Instant guard_since, std::atomic<uint8_t>& started) {
    if (!claims_restart(kind, guard_since, clock.instant_now(), started)) return;
    Shell* target = &shell;
    if (auto error = threads.spawn_thread("", 0, [target] { target->restart_app(); })) {
        panic(std::string("failed to spawn thread"));
    }
}

void register_crash_handler(Shell& shell, Threads& threads, Clock& clock, const std::string& label,
                            Instant guard_since, std::atomic<uint8_t>& started) {
    Shell* s = &shell;
    Threads* t = &threads;
    Clock* c = &clock;
    std::atomic<uint8_t>* flag = &started;
    (void)shell.on_web_process_failed(label, [s, t, c, guard_since, flag](WebProcessFailure kind) {
        handle_webview_crash(*s, *t, *c, kind, guard_since, *flag);
    });
}

}  // namespace pluvo

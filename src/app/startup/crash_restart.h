#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo {

// Set once by the first web-process failure that restarts the program; never cleared.
std::atomic<uint8_t>& restart_started();

// Whether a failure restarts the program: the renderer (or the whole browser) exited, the
// window's handler has been in place for a whole minute, and no restart began before. The
// last test claims the restart, so it runs for one failure only.
bool claims_restart(WebProcessFailure kind, Instant guard_since, Instant now, std::atomic<uint8_t>& started);

// A failure of the window's web process: when it claims the restart, starts a thread that
// calls restart_app. Not being able to start that thread is fatal.
void handle_webview_crash(Shell& shell, Threads& threads, Clock& clock, WebProcessFailure kind,
                          Instant guard_since, std::atomic<uint8_t>& started);

// Watches the web process of window `label` from now on. Main thread; a failure to
// register is dropped and the window runs unwatched.
void register_crash_handler(Shell& shell, Threads& threads, Clock& clock, const std::string& label,
                            Instant guard_since, std::atomic<uint8_t>& started = restart_started());

}  // namespace pluvo

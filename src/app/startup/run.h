#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/startup/setup.h"
#include "config/app_context.h"
#include "platform/runtime.h"
#include "platform/shell.h"

namespace pluvo {

// Whether the event goes ahead: the program stays in the background when its last window
// closes, and ends when asked to with a code.
bool on_run_event(const RunEvent& event);

// Adds the backends that need the shell built (an open display) to the platform.
using AttachBackends = std::function<void(Platform&)>;

// The whole program: registers the shell's parts, builds the context on an 8 MiB-stack
// thread, builds the shell and runs it. Never returns.
[[noreturn]] void run(ShellRuntime& runtime, Platform platform, AssetTable assets, EnvReader env,
                      AttachBackends attach = {});

}  // namespace pluvo

#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "platform/shell.h"

namespace pluvo {

// An event of the shell's loop. An exit request without a code comes when the last window
// closes; exit_program and restart_app raise one with a code.
struct RunEvent {
    bool exitRequested = false;
    std::optional<int> exitCode;
};

using SecondLaunchHandler = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

// The desktop shell as start-up drives it, before and around its event loop.
class ShellRuntime {
public:
    virtual ~ShellRuntime() = default;
    // Only one instance runs per session: a second launch hands its arguments to the first,
    // whose handler runs on its main thread, and ends.
    virtual void register_single_instance(const AppConfig& config, SecondLaunchHandler handler) = 0;
    // For a data folder of the user's choosing: no hand-off, but still one writer. A launch
    // that finds another copy on the folder says so and ends.
    virtual void keep_one_writer(const std::filesystem::path& data_folder) = 0;
    virtual void set_command_handler(PageCommandHandler handler) = 0;
    // Runs on the main thread when an exit goes ahead, before the process ends. False when
    // what had to be kept could not be: a plain exit then ends with code 1, not 0.
    virtual void set_before_exit(std::function<bool()> before_exit) = 0;
    // Builds the shell for this context; the error text when it cannot.
    virtual std::optional<std::string> build(const AppContext& context) = 0;
    virtual Shell& shell() = 0;
    // Calls `setup` once on the main thread before the first event, then runs the loop until an
    // exit request goes ahead; ends the process (or starts it again) and never returns.
    [[noreturn]] virtual void run_loop(std::function<void()> setup,
                                       std::function<bool(const RunEvent&)> on_run_event) = 0;
};

}  // namespace pluvo

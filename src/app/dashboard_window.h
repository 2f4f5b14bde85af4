#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/app_parts.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo {

struct DashboardSize {
    double width = 1000;
    double height = 680;
    double minWidth = 820;
    double minHeight = 540;
};

// The dashboard's size from the primary monitor (physical pixels and scale): 94 % of the
// logical width and the logical height less 48, at most 1000 x 680; without a monitor, or
// when that gives a size that is not positive, 1000 x 680. The minimum is at most 820 x 540.
DashboardSize dashboard_size(const std::optional<MonitorInfo>& monitor);

// The dashboard window as built: index.html, dark background, focused.
WindowSpec dashboard_window_spec(const DashboardSize& size);

// Brings the dashboard to the front, building it when absent. Every failure is dropped.
void show_dashboard(Shell& shell);

// Runs show_dashboard on a new thread and returns at once. Not being able to start the
// thread is fatal.
void open_dashboard(Shell& shell, Threads& threads);

// The dashboard as the App opens and shows it: open_dashboard and show_dashboard on the App's
// shell and threads.
DashboardWindow& shell_dashboard();

// A second launch of the program: its arguments and folder are ignored; the dashboard opens.
void handle_second_launch(Shell& shell, Threads& threads, const std::vector<std::string>& args,
                          const std::string& cwd);

}  // namespace pluvo

/*
 * Sizes, builds and raises the dashboard window. dashboard_size turns the primary monitor into a
 * logical size that dashboard_window_spec carries. show_dashboard reuses an existing window or
 * builds one from that spec, and open_dashboard runs show_dashboard on a new thread.
 * shell_dashboard puts both behind the App's DashboardWindow and does nothing when the App lacks
 * the needed shell or threads.
 */
#include "app/dashboard_window.h"

#include <algorithm>
#include <cmath>

#include "app/companion_windows.h"
#include "app/panic.h"
#include "engine/app_state.h"

namespace pluvo {

DashboardSize dashboard_size(const std::optional<MonitorInfo>& monitor) {
    DashboardSize size;
    if (monitor && monitor->scale > 0) {
        // Physical pixels over the scale give logical ones. For example, a 2560 x 1440 monitor at
        // scale 2 is 1280 x 720 logical, which gives a width of min(1203.2, 1000) = 1000 and a
        // height of min(672, 680) = 672.
        const double w = std::min(monitor->width / monitor->scale * 0.94, 1000.0);
        const double h = std::min(monitor->height / monitor->scale - 48.0, 680.0);
        // A monitor that reports no usable size (zero, or NaN from a broken driver) would
        // give a window of no height; the default is the better guess.
        if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) {
            size.width = w;
            size.height = h;
        }
    }
    // The minimum follows a smaller window down, so it never exceeds the size; a window 700 wide
    // gets a minimum width of 700.
    size.minWidth = std::min(size.width, 820.0);
    size.minHeight = std::min(size.height, 540.0);
    return size;
}

WindowSpec dashboard_window_spec(const DashboardSize& size) {
    WindowSpec window;
    window.label = "dashboard";
    window.page = "index.html";
    window.title = "Pluvo";
    window.width = size.width;
    window.height = size.height;
    window.minWidth = size.minWidth;
    window.minHeight = size.minHeight;
    window.backgroundRgba = 0x0B0D10FF;
    window.focused = true;
    return window;
}

void show_dashboard(Shell& shell) {
    // An existing window is restored, shown and focused in that order. Each step's failure is
    // ignored so that the later steps still run.
    if (shell.find_window("dashboard")) {
        (void)shell.restore_window("dashboard");
        (void)shell.show_window("dashboard");
        (void)shell.focus_window("dashboard");
        return;
    }
    const DashboardSize size = dashboard_size(shell.get_primary_monitor());
    // open_page_window yields an error text on failure, and then nothing more is tried. Only a
    // window that did open gets focused.
    if (shell.open_page_window(dashboard_window_spec(size))) return;
    (void)shell.focus_window("dashboard");
}

void open_dashboard(Shell& shell, Threads& threads) {
    Shell* target = &shell;
    // A truthy result means the thread did not start. The shell is captured by pointer, so it must
    // outlive that thread.
    if (threads.spawn_thread("", 0, [target] { show_dashboard(*target); })) {
        panic(std::string("failed to spawn thread"));
    }
}

void handle_second_launch(Shell& shell, Threads& threads, const std::vector<std::string>& /*args*/,
                          const std::string& /*cwd*/) {
    open_dashboard(shell, threads);
}

DashboardWindow& shell_dashboard() {
    class OnTheShell final : public DashboardWindow {
    public:
        void open(App& app) override {
            if (app.platform.shell != nullptr && app.platform.threads != nullptr) {
                open_dashboard(*app.platform.shell, *app.platform.threads);
            }
        }
        void show(App& app) override {
            if (app.platform.shell != nullptr) show_dashboard(*app.platform.shell);
        }
    };
    // One instance serves every caller; it holds no state, and the App arrives with each call.
    static OnTheShell dashboard;
    return dashboard;
}

}  // namespace pluvo

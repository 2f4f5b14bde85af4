// The Pluvo program on the Linux desktop: the gtk backend wired to the app.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/startup/command_line.h"
#include "app/startup/run.h"
#include "config/app_config.h"
#include "config/assets.h"
#include "model/log_line.h"
#include "platform/gtk/compositing.h"
#include "platform/gtk/desktop/gtk_desktop.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/sensors/linux_sensors.h"
#include "platform/gtk/shortcut/portal_global_shortcuts.h"
#include "platform/gtk/shortcut/x11_global_shortcuts.h"
#include "platform/gtk/system/posix_threads.h"
#include "platform/gtk/system/system_clock.h"
#include "platform/gtk/system/xdg_autostart.h"
#include "platform/gtk/tray/gtk_tray.h"
#include "platform/gtk/wayland_session.h"
#include "platform/gtk/x_display.h"

namespace {

// The autostart entry is "<name>.desktop"; the identifier already ends in ".desktop", so the
// entry's file carries the identifier itself.
std::string autostart_entry_name() {
    std::string_view id = pluvo::app_config().identifier;
    constexpr std::string_view suffix = ".desktop";
    if (id.size() > suffix.size() && id.substr(id.size() - suffix.size()) == suffix) {
        id.remove_suffix(suffix.size());
    }
    return std::string(id);
}

// In a Wayland session the X server sees only what is typed into X11 programs: the portal's
// global shortcut where the desktop offers one and serves it, else the X grab, which works
// while an X11 window has focus.
pluvo::GlobalShortcuts* make_shortcuts(bool wayland) {
    auto made = pluvo::X11GlobalShortcuts::create();
    pluvo::GlobalShortcuts* grabs = nullptr;
    if (made) {
        grabs = std::move(made).value().release();
    } else {
        pluvo::eprint_line("shortcut: " + made.error());
    }
    if (!wayland) return grabs;
    pluvo::PortalShortcutOptions options;
    options.fallback = grabs;
    auto portal = pluvo::PortalGlobalShortcuts::create(std::move(options));
    if (portal) return std::move(portal).value().release();
    pluvo::eprint_line("shortcut: no desktop portal offers global shortcuts (" + portal.error() +
                       "); the X11 key grab takes the shortcut only while an X11 window has focus");
    return grabs;
}

}  // namespace

int main(int argc, char** argv) {
    // Answered without a display and before anything is made.
    if (const auto answer = pluvo::answer_command_line(std::vector<std::string_view>(argv + 1, argv + argc))) {
        std::fputs(answer->out.c_str(), stdout);
        if (!answer->err.empty()) pluvo::eprint_line(answer->err);
        return answer->exitCode;
    }
    // Checked before anything else, so nothing is left behind: no guard, no lock, no data folder.
    if (const auto missing = pluvo::gtk::x_display_missing()) {
        pluvo::eprint_line(*missing);
        return 1;
    }
    // These live as long as the process and are never destroyed: worker threads use them to the
    // very end, also when a library ends the process through exit().
    auto* shell = new pluvo::gtk::GtkShell(argc, argv);
    auto* clock = new pluvo::SystemClock;
    auto* threads = new pluvo::PosixThreads;
    // Before GTK starts: our windows are X11 ones in every session.
    if (const auto said = pluvo::gtk::use_x11_backend()) pluvo::eprint_line(*said);
    const bool wayland = pluvo::gtk::wayland_session();
    pluvo::LinuxSensorsConfig sensors_config;
    sensors_config.wayland_session = wayland;
    auto* sensors = new pluvo::LinuxSensors(sensors_config);
    if (!sensors->idle_time_known()) {
        pluvo::eprint_line("sensors: this desktop tells no idle time: natural pauses and time away cannot be seen");
    } else if (wayland && sensors->idle_service() == pluvo::IdleService::x_server) {
        pluvo::eprint_line(
            "sensors: the compositor tells no idle time; it is read from the X server, which sees only X11 "
            "programs' input, so idle time may be wrong");
    }

    pluvo::Platform platform;
    platform.clock = clock;
    platform.threads = threads;
    platform.sensors = sensors;

    // The entry must start this very file, wherever it was started from.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && self.is_absolute()) {
        platform.autostart = new pluvo::XdgAutostart(autostart_entry_name(), self.string());
    }

    // The key grabs and the tray need the display, which the shell opens when it is built.
    auto attach = [wayland, shell](pluvo::Platform& p) {
        if (auto tray = pluvo::gtk::GtkTray::create(g_get_user_runtime_dir())) {
            auto* made = std::move(tray).value().release();
            shell->at_finish([made] { made->remove_files(); });
            p.tray = made;
        } else {
            pluvo::eprint_line("tray: " + tray.error());
        }
        p.desktop = pluvo::gtk::GtkDesktop::create().release();
        pluvo::gtk::say_if_not_composited();
        p.shortcuts = make_shortcuts(wayland);
    };
    pluvo::run(*shell, platform, pluvo::embedded_asset_table(), pluvo::process_env(), attach);
}

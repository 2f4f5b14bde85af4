#include "platform/gtk/gtk_shell.h"

#include <glib-unix.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "model/log_line.h"
#include "platform/panic.h"
#include "platform/gtk/foreign_destroy.h"
#include "platform/gtk/lean_engine.h"
#include "platform/gtk/page_scheme.h"
#include "platform/gtk/process.h"

namespace pluvo::gtk {
namespace {

struct Job {
    std::function<void()> fn;
};

gboolean run_job(gpointer data) {
    guard_boundary([&] { static_cast<Job*>(data)->fn(); });
    return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

GtkShell::GtkShell(int argc, char** argv) : argv_(argv, argv + argc), main_thread_(std::this_thread::get_id()) {
    block_exit_signals();
    // Nothing of ours has started a process yet: any child there is is one a restart left.
    reap_inherited_children(nullptr);
}

GtkShell::~GtkShell() = default;

bool GtkShell::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

bool GtkShell::post_to_main_thread(std::function<void()> job) {
    if (exiting_ && !on_main_thread()) return false;
    // Runs at once when the caller owns the main context; queues otherwise, never blocks.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_job, new Job{std::move(job)}, free_job);
    return true;
}

// ---- ShellRuntime ----

void GtkShell::register_single_instance(const AppConfig& config, SecondLaunchHandler handler) {
    second_launch_ = std::move(handler);
    identifier_ = std::string(config.identifier);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string data_dir = (std::filesystem::path(g_get_user_data_dir()) / identifier_).string();
    take_guard(instance_.acquire(data_dir, runtime != nullptr ? runtime : "", identifier_, argv_, true));
}

void GtkShell::keep_one_writer(const std::filesystem::path& data_folder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    take_guard(instance_.acquire(data_folder.string(), runtime != nullptr ? runtime : "", "", argv_, false));
}

void GtkShell::take_guard(const SingleInstance::Result& result) {
    if (!result.message.empty()) eprint_line(result.message);
    switch (result.outcome) {
        case SingleInstance::Outcome::First:
            return;
        case SingleInstance::Outcome::Refused:
        case SingleInstance::Outcome::HandOffFailed:
            // No guard, or the running copy was not told what this launch asks for (its
            // dashboard): the launch failed. Never a second writer either way.
            std::fflush(nullptr);
            _exit(1);
        case SingleInstance::Outcome::HandedOver:
        case SingleInstance::Outcome::Declined:
            // Another copy runs on this data folder and has what it takes: never a second writer.
            std::fflush(nullptr);
            _exit(0);
    }
}

void GtkShell::watch_session_bus() {
    // The tray, the portal and the desktop's settings speak over the session bus. When it goes,
    // GLib would end the process with SIGTERM, which reads as a plain quit: code 0, nothing said.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return;  // kept for the whole run
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_signal_connect(bus, "closed",
                     G_CALLBACK(+[](GDBusConnection*, gboolean, GError* error, gpointer self) {
                         guard_boundary([&] {
                             const std::string why = error != nullptr ? std::string(" (") + error->message + ")" : "";
                             eprint_line("pluvo: the session bus has closed" + why + "; Pluvo ends");
                             static_cast<GtkShell*>(self)->request_exit(1, false);
                         });
                     }),
                     this);
}

void GtkShell::set_command_handler(PageCommandHandler handler) { commands_ = std::move(handler); }

std::optional<std::string> GtkShell::build(const AppContext& context) {
    context_ = &context;
    // The window class names the program, whatever the executable's file is called.
    g_set_prgname("pluvo");
    prepare_lean_engine();
    if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");
    survive_foreign_destroy([this](GtkWidget* window) {
        // A companion lives as long as the program does: without it the program ends, with its
        // store saved. Another window so destroyed has only been closed.
        if (gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP) return;
        eprint_line(std::string("pluvo: the ") + gtk_widget_get_name(window) +
                    " window was destroyed by another program; Pluvo ends");
        request_exit(1, false);
    });
    end_when_display_lost([this] {
        eprint_line("pluvo: the connection to the X display was lost; Pluvo ends");
        if (before_exit_) (void)before_exit_();
        instance_.release();
    });
    g_set_application_name(std::string(context.config->productName).c_str());
    watch_session_bus();

    if (context.icon) {
        const WindowIcon& icon = *context.icon;
        auto* pixels = static_cast<guchar*>(g_memdup2(icon.rgba.data(), icon.rgba.size()));
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                     icon.width * 4, [](guchar* p, gpointer) { g_free(p); }, nullptr);
        gtk_window_set_default_icon(pixbuf);
        g_object_unref(pixbuf);
    }

    // Nothing of the pages is kept on disk: the core owns all state.
    web_context_ = new_lean_web_context();
    register_page_scheme(web_context_, *this);
    return std::nullopt;
}

WebKitSettings* GtkShell::settings_for(const std::string& page) {
    // One finished set of settings per page, made before its first view. Views related to each
    // other share a web process, and changing a related view's settings after it exists brings
    // that process down.
    auto it = settings_.find(page);
    if (it != settings_.end()) return it->second;
    WebKitSettings* settings = webkit_settings_new();
    apply_drawing_path(settings, page);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    settings_.emplace(page, settings);
    return settings;
}

namespace {

struct LoopCallbacks {
    GtkShell* shell;
    std::function<void()> setup;
};

gboolean on_terminate_signal(gpointer data) {
    guard_boundary([&] { static_cast<GtkShell*>(data)->request_exit(0, false); });
    return G_SOURCE_CONTINUE;
}

}  // namespace

void GtkShell::run_loop(std::function<void()> setup, std::function<bool(const RunEvent&)> on_run_event) {
    on_run_event_ = std::move(on_run_event);

    // A copy on a data folder of the user's choosing takes no launches over: it declines them.
    SingleInstance::Handler hand_off;
    if (second_launch_) {
        hand_off = [this](const std::vector<std::string>& args, const std::string& cwd) { second_launch_(args, cwd); };
    }
    instance_.serve(std::move(hand_off));
    // SIGTERM, SIGINT and SIGHUP end the program as its quit does, with the store saved. They
    // have been blocked since the start; one that came early is taken now.
    g_unix_signal_add(SIGTERM, on_terminate_signal, this);
    g_unix_signal_add(SIGINT, on_terminate_signal, this);
    g_unix_signal_add(SIGHUP, on_terminate_signal, this);
    unblock_exit_signals();

    // Setup runs inside the loop, so the loop owns the main context from the first call on and
    // other threads' jobs always queue.
    auto* callbacks = new LoopCallbacks{this, std::move(setup)};
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* cb = static_cast<LoopCallbacks*>(data);
            guard_boundary([&] { cb->setup(); });
            return G_SOURCE_REMOVE;
        },
        callbacks, [](gpointer data) { delete static_cast<LoopCallbacks*>(data); });

    loop_alive_ = true;
    gtk_main();
    loop_alive_ = false;
    finish();
}

void GtkShell::request_exit(std::optional<int> code, bool restart) {
    RunEvent event{true, code};
    if (on_run_event_ && !on_run_event_(event)) return;
    if (exiting_) return;
    exiting_ = true;
    exit_code_ = code.value_or(0);
    restart_ = restart;
    // A typed value not yet reported reaches the core before its last save.
    after_pages_leave_fields(shown_pages(), 500, [this] {
        if (before_exit_ && !before_exit_() && exit_code_ == 0) exit_code_ = 1;
        gtk_main_quit();
    });
}

void GtkShell::finish() {
    for (const auto& job : at_finish_) job();
    std::fflush(nullptr);
    // The next instance (our own restart, or a later launch) takes the guard afresh.
    instance_.release();
    if (restart_) {
        std::vector<char*> args;
        for (auto& a : argv_) args.push_back(a.data());
        args.push_back(nullptr);
        // The program file by its own path: the process keeps its name (the kernel names it
        // after the file it starts, and "/proc/self/exe" would make it "exe"), and after an
        // installed update has replaced the file, that path starts the new one, not the
        // replaced image "/proc/self/exe" still points to.
        std::string self(4096, '\0');
        const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
        constexpr std::string_view kGone = " (deleted)";
        if (n > 0 && static_cast<size_t>(n) < self.size()) {
            self.resize(static_cast<size_t>(n));
            if (self.ends_with(kGone)) self.resize(self.size() - kGone.size());
            ::execv(self.c_str(), args.data());
        }
        ::execv("/proc/self/exe", args.data());
        // Could not start again: end as a plain exit would.
    }
    // The worker threads run until the end, so the process ends without running destructors
    // under them. The web processes notice their parent is gone and end too.
    _exit(exit_code_);
}

void GtkShell::exit_program(int code) {
    post_to_main_thread([this, code] { request_exit(code, false); });
}

void GtkShell::restart_app() {
    post_to_main_thread([this] { request_exit(0, true); });
}

std::optional<std::filesystem::path> GtkShell::app_data_folder() {
    // $XDG_DATA_HOME, or ~/.local/share, joined with the identifier.
    const char* base = g_get_user_data_dir();
    if (base == nullptr || *base == '\0' || context_ == nullptr) return std::nullopt;
    return std::filesystem::path(base) / std::string(context_->config->identifier);
}

std::optional<MonitorInfo> GtkShell::get_primary_monitor() {
    return on_main<std::optional<MonitorInfo>>(
        []() -> std::optional<MonitorInfo> {
            GdkDisplay* display = gdk_display_get_default();
            if (display == nullptr) return std::nullopt;
            GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
            if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
                monitor = gdk_display_get_monitor(display, 0);
            }
            if (monitor == nullptr) return std::nullopt;
            GdkRectangle geometry;
            gdk_monitor_get_geometry(monitor, &geometry);
            const int factor = std::max(1, gdk_monitor_get_scale_factor(monitor));
            // GDK measures in its own units of `factor` pixels each.
            return MonitorInfo{geometry.x * factor, geometry.y * factor, geometry.width * factor,
                               geometry.height * factor, static_cast<double>(factor)};
        },
        std::nullopt);
}

// ---- Events ----

void GtkShell::call_page(PageWindow& window, const std::string& name, const std::string& payload_json) {
    if (!g_utf8_validate(payload_json.data(), static_cast<gssize>(payload_json.size()), nullptr)) return;
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    // The payload travels as an argument, never as script text.
    static constexpr const char* kBody =
        "if (typeof window.__pluvoEvent === 'function') window.__pluvoEvent(name, payload);";
    webkit_web_view_call_async_javascript_function(window.view, kBody, -1, g_variant_builder_end(&builder),
                                                   nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::optional<std::string> GtkShell::emit_event(const std::string& name, const std::string& payload_json) {
    if (!post_to_main_thread([this, name, payload_json] {
            for (auto& [label, window] : windows_) call_page(*window, name, payload_json);
        })) {
        return std::string("the event loop has ended");
    }
    return std::nullopt;
}

std::optional<std::string> GtkShell::emit_event_to(const std::string& label, const std::string& name,
                                                   const std::string& payload_json) {
    if (on_main_thread()) {
        PageWindow* w = find(label);
        if (w == nullptr) return "no window " + label;
        call_page(*w, name, payload_json);
        return std::nullopt;
    }
    if (!post_to_main_thread([this, label, name, payload_json] {
            if (PageWindow* w = find(label)) call_page(*w, name, payload_json);
        })) {
        return std::string("the event loop has ended");
    }
    return std::nullopt;
}

}  // namespace pluvo::gtk

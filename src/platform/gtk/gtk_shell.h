#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime.h"
#include "platform/gtk/single_instance.h"
#include "platform/gtk/spoken_line.h"
#include "platform/shell.h"

namespace pluvo::gtk {

class GtkShell;

// One page window: a GTK window holding a web view on one of our pages.
struct PageWindow {
    GtkShell* shell = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    bool iconified = false;
    bool closing = false;  // a close request is letting the page finish its edits
    std::function<void(WebProcessFailure)> onFailure;
};

// The desktop shell on GTK 3 and WebKitGTK: page windows on the pluvo:// scheme, the command
// bridge, events, the main loop and the process's single-instance guard. Every GTK and web-view
// call happens on the main thread; calls from other threads are carried there.
class GtkShell final : public Shell, public ShellRuntime {
public:
    GtkShell(int argc, char** argv);
    ~GtkShell() override;

    // ---- ShellRuntime ----
    void register_single_instance(const AppConfig& config, SecondLaunchHandler handler) override;
    void keep_one_writer(const std::filesystem::path& data_folder) override;
    void set_command_handler(PageCommandHandler handler) override;
    std::optional<std::string> build(const AppContext& context) override;
    Shell& shell() override { return *this; }
    [[noreturn]] void run_loop(std::function<void()> setup,
                               std::function<bool(const RunEvent&)> on_run_event) override;
    void set_before_exit(std::function<bool()> before_exit) override { before_exit_ = std::move(before_exit); }
    // Run on the main thread as the process ends cleanly (a quit, a signal, a restart), after
    // the last save: for what the process leaves behind outside its data.
    void at_finish(std::function<void()> job) { at_finish_.push_back(std::move(job)); }

    // ---- Shell ----
    std::optional<std::string> emit_event(const std::string& name, const std::string& payload_json) override;
    std::optional<std::string> emit_event_to(const std::string& label, const std::string& name,
                                             const std::string& payload_json) override;
    bool post_to_main_thread(std::function<void()> job) override;
    bool on_main_thread() const override;

    bool find_window(const std::string& label) override;
    std::optional<std::string> open_page_window(const WindowSpec& spec) override;
    std::optional<std::string> show_window(const std::string& label) override;
    std::optional<std::string> hide_window(const std::string& label) override;
    std::optional<std::string> restore_window(const std::string& label) override;
    std::optional<std::string> focus_window(const std::string& label) override;
    std::optional<bool> window_is_visible(const std::string& label) override;
    std::optional<bool> window_has_focus(const std::string& label) override;
    std::optional<std::string> set_click_through(const std::string& label, bool through) override;
    std::optional<uint64_t> native_window_handle(const std::string& label) override;
    std::optional<std::string> on_web_process_failed(const std::string& label,
                                                     std::function<void(WebProcessFailure)> handler) override;

    void announce(const std::string& text) override;

    std::optional<MonitorInfo> get_primary_monitor() override;
    std::optional<std::filesystem::path> app_data_folder() override;
    void exit_program(int code) override;
    void restart_app() override;

    // ---- For the bridge and the page scheme (main thread) ----
    const AppContext& context() const { return *context_; }
    PageWindow* window_for_content(WebKitUserContentManager* content);
    void handle_message(PageWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);
    void window_destroyed(PageWindow* window);
    void request_exit(std::optional<int> code, bool restart);
    // Runs `then` on the main thread once every page has left the field it was editing, so the
    // edit is reported, or after `timeout_ms` if one does not answer.
    void after_pages_leave_fields(const std::vector<PageWindow*>& pages, unsigned timeout_ms,
                                  std::function<void()> then);
    std::vector<PageWindow*> shown_pages() const;

private:
    // Runs `f` on the main thread and gives its result; `fallback` when the loop is gone.
    template <class R>
    R on_main(std::function<R()> f, R fallback);
    PageWindow* find(const std::string& label);
    std::optional<std::string> open_on_main(const WindowSpec& spec);
    WebKitSettings* settings_for(const std::string& page);
    void call_page(PageWindow& window, const std::string& name, const std::string& payload_json);
    [[noreturn]] void finish();
    // From the shell's build on: the session bus closing ends the program, saying so.
    void watch_session_bus();
    // Runs on, or ends the process when another copy runs on the same data folder.
    void take_guard(const SingleInstance::Result& result);

    std::vector<std::string> argv_;
    std::thread::id main_thread_;
    const AppContext* context_ = nullptr;
    PageCommandHandler commands_;
    SecondLaunchHandler second_launch_;
    std::function<bool(const RunEvent&)> on_run_event_;
    std::function<bool()> before_exit_;
    std::vector<std::function<void()>> at_finish_;
    SingleInstance instance_;
    std::string identifier_;

    WebKitWebContext* web_context_ = nullptr;
    std::map<std::string, WebKitSettings*> settings_;  // by page; kept for the program's life
    WebKitWebView* root_view_ = nullptr;  // the companions' views are related to it: one web process
    std::map<std::string, std::unique_ptr<PageWindow>> windows_;  // main thread only
    std::unique_ptr<SpokenLine> spoken_;  // main thread only; made at the first line said

    std::atomic<bool> loop_alive_{false};
    int exit_code_ = 0;
    bool restart_ = false;
    std::atomic<bool> exiting_{false};
};

template <class R>
R GtkShell::on_main(std::function<R()> f, R fallback) {
    if (on_main_thread()) return f();
    struct Call {
        std::mutex mutex;
        std::condition_variable done_cv;
        std::optional<R> result;
    };
    auto call = std::make_shared<Call>();
    const bool queued = post_to_main_thread([call, f = std::move(f)] {
        R r = f();
        {
            std::lock_guard lock(call->mutex);
            call->result = std::move(r);
        }
        call->done_cv.notify_all();
    });
    if (!queued) return fallback;
    std::unique_lock lock(call->mutex);
    while (!call->result) {
        // The loop may end while we wait (the program is exiting): then nobody answers.
        if (!call->done_cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return call->result.has_value(); }) &&
            !loop_alive_) {
            return fallback;
        }
    }
    return std::move(*call->result);
}

}  // namespace pluvo::gtk

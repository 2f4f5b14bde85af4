#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"

namespace pluvo::sim {

struct SimEvent {
    std::string target;  // empty for an event to every page
    std::string name;
    std::string payload;
};

struct SimWindow {
    WindowSpec spec;
    bool visible = false;
    bool minimized = false;
    bool focused = false;
    bool clickThrough = false;
    uint64_t handle = 0;  // stable for the window's life, as a native handle is
    std::function<void(WebProcessFailure)> onFailure;
};

// Records events, window calls and the main-thread queue. The thread that creates the shell
// is the main thread unless set_main_thread() says otherwise. Every call is also written to
// a log ("open_page_window island", "show_window dashboard", ...) so tests see their order.
class SimShell : public Shell {
public:
    SimShell() : main_(std::this_thread::get_id()) {}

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
    std::optional<MonitorInfo> get_primary_monitor() override;
    std::optional<std::filesystem::path> app_data_folder() override;
    void announce(const std::string& text) override;
    void exit_program(int code) override;
    void restart_app() override;

    // ---- Scripting ----
    void set_primary_monitor(std::optional<MonitorInfo> monitor);
    void set_app_data_folder(std::optional<std::filesystem::path> folder);
    // Makes open_page_window of this label fail with `error`.
    void fail_open(const std::string& label, std::string error);
    // Calls the window's web-process failure handler as the main thread would.
    bool fail_web_process(const std::string& label, WebProcessFailure kind);
    std::optional<SimWindow> window(const std::string& label) const;
    // The user closes a window.
    void close_window(const std::string& label);
    // The user turns to another program: none of ours keeps the focus.
    void focus_elsewhere();
    // What was said to a screen reader, in order.
    std::vector<std::string> announcements() const;
    std::vector<std::string> calls() const;
    // Adds a marker to the call log (tests trace their own parts' calls among the shell's calls).
    void note(std::string marker);
    std::vector<int> exit_codes() const;
    int restarts() const;

    void set_main_thread(std::thread::id id);
    // Runs the queued main-thread jobs in the order they were posted; returns how many ran.
    std::size_t run_main_jobs();
    std::size_t pending_main_jobs() const;

    std::vector<SimEvent> events() const;
    std::vector<SimEvent> take_events();
    // Makes the next emits fail with this text (nullopt: succeed again).
    void fail_emits(std::optional<std::string> error);

private:
    mutable std::mutex mutex_;
    std::thread::id main_;
    std::deque<std::function<void()>> jobs_;
    std::vector<SimEvent> events_;
    std::optional<std::string> emit_error_;
    std::map<std::string, SimWindow> windows_;
    std::map<std::string, std::string> open_failures_;
    std::optional<MonitorInfo> monitor_ = MonitorInfo{0, 0, 1920, 1080, 1.0};
    std::optional<std::filesystem::path> data_folder_;
    std::vector<std::string> calls_;
    std::vector<std::string> announcements_;
    std::vector<int> exit_codes_;
    int restarts_ = 0;
    uint64_t last_handle_ = 0;
};

}  // namespace pluvo::sim

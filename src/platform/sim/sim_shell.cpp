/*
 * Simulates the application shell for tests: emitted events, page windows keyed by label, a
 * main-thread job queue and a log of window and lifecycle calls, all behind one mutex. Window
 * operations append to calls_ before they look up the label. A call on a missing window therefore
 * still shows in the log while it returns "no window <label>". Jobs posted from other threads wait
 * in a queue until the test calls run_main_jobs. Jobs and failure handlers run with the mutex
 * released, so they may call back into the shell.
 */
#include "platform/sim/sim_shell.h"

#include <iterator>

namespace pluvo::sim {

// Broadcast: an empty target label stands for every page.
std::optional<std::string> SimShell::emit_event(const std::string& name, const std::string& payload_json) {
    return emit_event_to("", name, payload_json);
}

std::optional<std::string> SimShell::emit_event_to(const std::string& label, const std::string& name,
                                                   const std::string& payload_json) {
    std::lock_guard lock(mutex_);
    // While a failure text is set, every emit returns it and records nothing; it stays in force
    // until fail_emits(nullopt).
    if (emit_error_) return emit_error_;
    events_.push_back(SimEvent{label, name, payload_json});
    return std::nullopt;
}

// On the main thread the job runs at once, inside this call; from any other thread it is queued.
// Either way the result is true.
bool SimShell::post_to_main_thread(std::function<void()> job) {
    if (on_main_thread()) {
        job();
        return true;
    }
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    return true;
}

bool SimShell::on_main_thread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == main_;
}

void SimShell::set_main_thread(std::thread::id id) {
    std::lock_guard lock(mutex_);
    main_ = id;
}

// Each job is popped under the lock and run without it, so a job may post more jobs. Those join
// the queue and run in this same call, which returns only once the queue is empty.
std::size_t SimShell::run_main_jobs() {
    std::size_t n = 0;
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return n;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        ++n;
    }
}

std::size_t SimShell::pending_main_jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

std::vector<SimEvent> SimShell::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// Returns the recorded events and leaves the list empty, so a later take sees only events emitted
// after this one.
std::vector<SimEvent> SimShell::take_events() {
    std::lock_guard lock(mutex_);
    auto out = std::move(events_);
    events_.clear();
    return out;
}

void SimShell::fail_emits(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    emit_error_ = std::move(error);
}

}  // namespace pluvo::sim

namespace pluvo::sim {

bool SimShell::find_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    return windows_.count(label) != 0;
}

// The call is logged first, then a failure set by fail_open wins over the duplicate-label check.
// fail_open entries are never removed, so every later open of that label fails too.
std::optional<std::string> SimShell::open_page_window(const WindowSpec& spec) {
    std::lock_guard lock(mutex_);
    calls_.push_back("open_page_window " + spec.label);
    if (auto it = open_failures_.find(spec.label); it != open_failures_.end()) return it->second;
    if (windows_.count(spec.label) != 0) return "a window labelled " + spec.label + " already exists";
    SimWindow w;
    w.spec = spec;
    w.visible = spec.visible;
    // A window opened hidden never starts focused, whatever spec.focused says.
    w.focused = spec.visible && spec.focused;
    // Handles count up from 1 and are not reused, even after close_window, so each window gets a
    // distinct handle.
    w.handle = ++last_handle_;
    windows_[spec.label] = std::move(w);
    return std::nullopt;
}

namespace {
// Shared by the window setters: applies `f` to the named window, or returns "no window <label>"
// without calling it. The caller must hold mutex_.
template <class F>
std::optional<std::string> on_window(std::map<std::string, SimWindow>& windows, const std::string& label, F f) {
    auto it = windows.find(label);
    if (it == windows.end()) return "no window " + label;
    f(it->second);
    return std::nullopt;
}
}  // namespace

std::optional<std::string> SimShell::show_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    calls_.push_back("show_window " + label);
    return on_window(windows_, label, [](SimWindow& w) { w.visible = true; });
}

std::optional<std::string> SimShell::hide_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    calls_.push_back("hide_window " + label);
    return on_window(windows_, label, [](SimWindow& w) {
        w.visible = false;
        w.focused = false;
    });
}

std::optional<std::string> SimShell::restore_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    calls_.push_back("restore_window " + label);
    return on_window(windows_, label, [](SimWindow& w) { w.minimized = false; });
}

std::optional<std::string> SimShell::focus_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    calls_.push_back("focus_window " + label);
    return on_window(windows_, label, [&](SimWindow& w) {
        // Clearing every window first keeps at most one window focused through this path.
        for (auto& [name, other] : windows_) other.focused = false;
        w.focused = true;
    });
}

std::optional<bool> SimShell::window_is_visible(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    // A minimized window reads as not visible, even when its visible flag is set.
    return it->second.visible && !it->second.minimized;
}

std::optional<bool> SimShell::window_has_focus(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second.focused;
}

std::optional<std::string> SimShell::set_click_through(const std::string& label, bool through) {
    std::lock_guard lock(mutex_);
    calls_.push_back("set_click_through " + label + (through ? " on" : " off"));
    return on_window(windows_, label, [&](SimWindow& w) { w.clickThrough = through; });
}

std::optional<uint64_t> SimShell::native_window_handle(const std::string& label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second.handle;
}

std::optional<std::string> SimShell::on_web_process_failed(const std::string& label,
                                                           std::function<void(WebProcessFailure)> handler) {
    std::lock_guard lock(mutex_);
    calls_.push_back("on_web_process_failed " + label);
    // Replaces any handler registered earlier for this window.
    return on_window(windows_, label, [&](SimWindow& w) { w.onFailure = std::move(handler); });
}

std::optional<MonitorInfo> SimShell::get_primary_monitor() {
    std::lock_guard lock(mutex_);
    return monitor_;
}

std::optional<std::filesystem::path> SimShell::app_data_folder() {
    std::lock_guard lock(mutex_);
    return data_folder_;
}

void SimShell::announce(const std::string& text) {
    std::lock_guard lock(mutex_);
    calls_.push_back("announce " + text);
    announcements_.push_back(text);
}

void SimShell::exit_program(int code) {
    std::lock_guard lock(mutex_);
    calls_.push_back("exit_program " + std::to_string(code));
    exit_codes_.push_back(code);
}

void SimShell::restart_app() {
    std::lock_guard lock(mutex_);
    calls_.push_back("restart_app");
    ++restarts_;
}

void SimShell::set_primary_monitor(std::optional<MonitorInfo> monitor) {
    std::lock_guard lock(mutex_);
    monitor_ = monitor;
}

void SimShell::set_app_data_folder(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(mutex_);
    data_folder_ = std::move(folder);
}

void SimShell::fail_open(const std::string& label, std::string error) {
    std::lock_guard lock(mutex_);
    open_failures_[label] = std::move(error);
}

// Returns false and calls nothing when the window is gone or has no handler. Otherwise the handler
// is copied and called outside the lock.
bool SimShell::fail_web_process(const std::string& label, WebProcessFailure kind) {
    std::function<void(WebProcessFailure)> handler;
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(label);
        if (it == windows_.end() || !it->second.onFailure) return false;
        handler = it->second.onFailure;
    }
    handler(kind);
    return true;
}

std::optional<SimWindow> SimShell::window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

// Not logged in calls_. The window's failure handler goes with it, so fail_web_process on this
// label returns false afterwards.
void SimShell::close_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    windows_.erase(label);
}

void SimShell::focus_elsewhere() {
    std::lock_guard lock(mutex_);
    for (auto& [name, w] : windows_) w.focused = false;
}

std::vector<std::string> SimShell::announcements() const {
    std::lock_guard lock(mutex_);
    return announcements_;
}

std::vector<std::string> SimShell::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void SimShell::note(std::string marker) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(marker));
}

std::vector<int> SimShell::exit_codes() const {
    std::lock_guard lock(mutex_);
    return exit_codes_;
}

int SimShell::restarts() const {
    std::lock_guard lock(mutex_);
    return restarts_;
}

}  // namespace pluvo::sim

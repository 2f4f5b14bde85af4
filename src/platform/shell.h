#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/utf8.h"

namespace pluvo {

// The one answer a page command gets: a JSON value, or an error text the page's call fails with.
// `later` says that the handler keeps the command's `answer_later` and answers through it.
struct CommandAnswer {
    bool ok = true;
    std::string text;
    bool later = false;

    static CommandAnswer value(std::string json) { return {true, std::move(json), false}; }
    static CommandAnswer error(std::string message) { return {false, std::move(message), false}; }
    static CommandAnswer deferred() { return {true, std::string(), true}; }
};

// A page command as the bridge hands it over: the calling window, the command name and its
// arguments object as JSON text. A shell that can answer after its handler has returned
// gives `answer_later`: called once, from any thread, it carries the answer to the page.
struct PageCommand {
    PageCommand(std::string label_, std::string name_, std::string args_json,
                std::function<void(CommandAnswer)> later = {})
        : label(std::move(label_)), name(std::move(name_)), argsJson(std::move(args_json)),
          answer_later(std::move(later)) {}

    std::string label;
    std::string name;
    std::string argsJson;
    std::function<void(CommandAnswer)> answer_later;
};

// Answers a page command; nothing when the name is not one of the program's commands.
using PageCommandHandler = std::function<std::optional<CommandAnswer>(const PageCommand&)>;

// The shell's answer to a command nobody handles. It quotes no more of the name than an
// argument error quotes of its reason: the page needs the gist, not a megabyte.
inline std::string command_not_found(std::string_view name) {
    constexpr std::size_t kQuoted = 300;
    const std::string_view quoted = utf8_prefix_bytes(name, kQuoted);
    return "command " + std::string(quoted) + (quoted.size() < name.size() ? "..." : "") + " not found";
}

// How a page window is built. Sizes are logical pixels.
struct WindowSpec {
    std::string label;  // "dashboard", "island", "pet"
    std::string page;   // asset path of the page, e.g. "island.html"
    std::string title = "Pluvo";
    double width = 800;
    double height = 600;
    std::optional<double> minWidth;
    std::optional<double> minHeight;
    bool resizable = true;
    bool visible = true;
    bool transparent = false;   // window and page background both transparent
    bool decorations = true;
    bool alwaysOnTop = false;
    bool focused = true;        // takes focus when it appears
    bool focusable = true;
    bool allWorkspaces = false;
    bool skipTaskbar = false;
    // Window and page background; nullopt keeps the default.
    std::optional<uint32_t> backgroundRgba;  // 0xRRGGBBAA
};

// The primary monitor's full rectangle in physical pixels and its scale (never below 1.0).
struct MonitorInfo {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    double scale = 1.0;
};

// Why a page's web process went away. The first two count as the renderer exiting.
enum class WebProcessFailure : uint8_t {
    browser_exited = 0,
    render_exited = 1,
    render_unresponsive = 2,
    other = 3,
};

// The text of operations this desktop does not have.
inline constexpr const char* kUnsupported = "unsupported";

// The web-view shell as the core sees it: page windows by label, events to pages, the
// main-thread queue, the managed state, the data folder, exit and restart.
//
// Window operations may be called from any thread; off the main thread they wait for the
// main thread's answer, so no caller may hold the state lock while making them.
class Shell {
public:
    virtual ~Shell() = default;

    // ---- Events and the main thread ----

    // Sends an event to every page. `payload_json` is the payload's JSON text ("null" for none).
    // Returns an error text on failure; callers usually drop it.
    virtual std::optional<std::string> emit_event(const std::string& name,
                                                  const std::string& payload_json) = 0;
    // Sends an event to the page of one window (`dashboard`, `island`, `pet`).
    virtual std::optional<std::string> emit_event_to(const std::string& label, const std::string& name,
                                                     const std::string& payload_json) = 0;
    // Runs `job` on the main thread: at once when called from the main thread, queued otherwise.
    // Never blocks. Returns false when the job could not be queued (the loop is gone).
    virtual bool post_to_main_thread(std::function<void()> job) = 0;
    // True on the thread that runs the shell's event loop.
    virtual bool on_main_thread() const = 0;

    // ---- Windows ----

    virtual bool find_window(const std::string& label) = 0;
    // Builds a window on its page; an error text when it cannot (also for a label in use).
    virtual std::optional<std::string> open_page_window(const WindowSpec& spec) = 0;
    virtual std::optional<std::string> show_window(const std::string& label) = 0;
    virtual std::optional<std::string> hide_window(const std::string& label) = 0;
    // Leaves the minimised state.
    virtual std::optional<std::string> restore_window(const std::string& label) = 0;
    virtual std::optional<std::string> focus_window(const std::string& label) = 0;
    // Nothing when the window does not exist.
    virtual std::optional<bool> window_is_visible(const std::string& label) = 0;
    // Whether the window is the one the desktop's keyboard input goes to; nothing when the
    // window does not exist.
    virtual std::optional<bool> window_has_focus(const std::string& label) = 0;
    // Lets the mouse through the whole window (true) or gives it back (false).
    virtual std::optional<std::string> set_click_through(const std::string& label, bool through) = 0;
    // The native window id (an X11 window here).
    virtual std::optional<uint64_t> native_window_handle(const std::string& label) = 0;
    // Calls `handler` on the main thread when the page's web process fails. Replaces an
    // earlier handler of that window; an error when the window does not exist.
    virtual std::optional<std::string> on_web_process_failed(const std::string& label,
                                                             std::function<void(WebProcessFailure)> handler) = 0;

    // ---- Assistive technologies ----

    // Says `text` once to a screen reader through the desktop's own accessibility, wherever
    // the keyboard is: every call is said, the same text twice in a row too. Nothing is drawn
    // and nothing takes the pointer; a desktop where no assistive technology can listen
    // says nothing.
    virtual void announce(const std::string& text) = 0;

    // ---- Desktop and process ----

    // Nothing when there is no primary monitor or the query fails.
    virtual std::optional<MonitorInfo> get_primary_monitor() = 0;
    // The per-user application-data folder for this application; nothing when unknown.
    virtual std::optional<std::filesystem::path> app_data_folder() = 0;
    // Asks the event loop to end the program with `code`.
    virtual void exit_program(int code) = 0;
    // Asks the event loop to end and start the program again.
    virtual void restart_app() = 0;
};

}  // namespace pluvo

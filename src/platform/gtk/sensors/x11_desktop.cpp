#include "platform/gtk/sensors/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace pluvo {
namespace {

// The error handler is process-wide and shared with GTK. Ours drops only errors of the
// connection this thread is using inside an ErrorTrap (typically BadWindow for a window that
// closed between two reads) and passes everything else on to the handler it replaced.
thread_local Display* t_trapped_display = nullptr;
std::atomic<XErrorHandler> g_previous_handler{nullptr};
std::once_flag g_handler_installed;

int drop_trapped_errors(Display* display, XErrorEvent* event) {
    if (display != nullptr && display == t_trapped_display) return 0;
    const XErrorHandler previous = g_previous_handler.load();
    return previous != nullptr ? previous(display, event) : 0;
}

void install_error_handler() {
    std::call_once(g_handler_installed,
                   [] { g_previous_handler.store(XSetErrorHandler(drop_trapped_errors)); });
}

// Marks the calls on one connection, on this thread, whose errors are to be dropped. Every
// request we make has a reply, so its error arrives while the trap is set.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : saved_(t_trapped_display) {
        t_trapped_display = display;
    }
    ~ErrorTrap() { t_trapped_display = saved_; }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    Display* saved_;
};

// Up to `max_items` 32-bit items of a property of the given type; empty when the window or
// the property is missing, of another type or format.
std::vector<unsigned long> read_cardinals(Display* display, Window window, Atom property, Atom type,
                                          long max_items) {
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;
    const int status =
        XGetWindowProperty(display, window, property, 0, max_items, False, type, &actual_type,
                           &actual_format, &count, &bytes_after, &data);
    std::vector<unsigned long> items;
    if (status == Success && data != nullptr && count > 0 && actual_type == type &&
        actual_format == 32) {
        // Xlib hands format-32 items back as an array of long, whatever the platform.
        items.resize(count);
        std::memcpy(items.data(), data, count * sizeof(unsigned long));
    }
    if (data != nullptr) XFree(data);
    return items;
}

}  // namespace

struct X11Desktop::Connection {
    Display* display = nullptr;
    Window root = 0;
    bool has_screen_saver = false;
    Atom net_active_window = 0;
    Atom net_wm_state = 0;
    Atom net_wm_state_fullscreen = 0;
    Atom net_wm_pid = 0;

    ~Connection() {
        if (display != nullptr) {
            ErrorTrap trap(display);
            XCloseDisplay(display);
        }
    }
};

X11Desktop::X11Desktop(std::string display_name) : display_name_(std::move(display_name)) {}

X11Desktop::~X11Desktop() = default;

X11Desktop::Connection* X11Desktop::connection() {
    if (connection_) return connection_.get();

    Display* display = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
    if (display == nullptr) return nullptr;
    install_error_handler();

    auto opened = std::make_unique<Connection>();
    opened->display = display;
    ErrorTrap trap(display);
    opened->root = DefaultRootWindow(display);
    int event_base = 0;
    int error_base = 0;
    // Asking first keeps Xlib from printing a complaint when the extension is missing.
    opened->has_screen_saver = XScreenSaverQueryExtension(display, &event_base, &error_base) != 0;

    std::array<char*, 4> names = {
        const_cast<char*>("_NET_ACTIVE_WINDOW"),
        const_cast<char*>("_NET_WM_STATE"),
        const_cast<char*>("_NET_WM_STATE_FULLSCREEN"),
        const_cast<char*>("_NET_WM_PID"),
    };
    std::array<Atom, 4> atoms{};
    if (XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, atoms.data()) !=
        0) {
        opened->net_active_window = atoms[0];
        opened->net_wm_state = atoms[1];
        opened->net_wm_state_fullscreen = atoms[2];
        opened->net_wm_pid = atoms[3];
    }
    connection_ = std::move(opened);
    return connection_.get();
}

std::optional<uint64_t> X11Desktop::idle_millis() {
    std::lock_guard lock(mutex_);
    Connection* c = connection();
    if (c == nullptr || !c->has_screen_saver) return std::nullopt;

    ErrorTrap trap(c->display);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) return std::nullopt;
    std::optional<uint64_t> idle;
    if (XScreenSaverQueryInfo(c->display, c->root, info) != 0) idle = info->idle;
    XFree(info);
    return idle;
}

bool X11Desktop::active_window_fullscreen() {
    std::lock_guard lock(mutex_);
    Connection* c = connection();
    if (c == nullptr || c->net_active_window == 0) return false;

    ErrorTrap trap(c->display);
    const std::vector<unsigned long> active =
        read_cardinals(c->display, c->root, c->net_active_window, XA_WINDOW, 1);
    if (active.empty() || active[0] == 0) return false;
    const Window window = active[0];
    if (excluded(window)) return false;

    const std::vector<unsigned long> pid =
        read_cardinals(c->display, window, c->net_wm_pid, XA_CARDINAL, 1);
    if (!pid.empty() && pid[0] == static_cast<unsigned long>(getpid())) return false;

    const std::vector<unsigned long> states =
        read_cardinals(c->display, window, c->net_wm_state, XA_ATOM, 64);
    return std::find(states.begin(), states.end(), c->net_wm_state_fullscreen) != states.end();
}

void X11Desktop::exclude_window(unsigned long xid) {
    std::lock_guard lock(excluded_mutex_);
    if (std::find(excluded_.begin(), excluded_.end(), xid) == excluded_.end()) {
        excluded_.push_back(xid);
    }
}

void X11Desktop::include_window(unsigned long xid) {
    std::lock_guard lock(excluded_mutex_);
    excluded_.erase(std::remove(excluded_.begin(), excluded_.end(), xid), excluded_.end());
}

bool X11Desktop::excluded(unsigned long xid) {
    std::lock_guard lock(excluded_mutex_);
    return std::find(excluded_.begin(), excluded_.end(), xid) != excluded_.end();
}

}  // namespace pluvo

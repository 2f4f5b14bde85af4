#include "platform/gtk/desktop/gtk_desktop.h"
#include "platform/gtk/desktop/window_settle.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/sync.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace pluvo::gtk {
namespace {

// ---- The calling thread's own connection ----

struct ThreadConnection {
    Display* display = nullptr;
    Window root = 0;
    bool hasShape = false;
    unsigned failures = 0;  // opening failed this many times in a row
    // Raw pointer events (XInput2) tell when the pointer moved or a button changed, so a
    // still pointer is answered from the last reading without a round trip to the server.
    bool followsPointer = false;  // this thread asked for it
    bool rawEventsAsked = false;
    bool hasRawEvents = false;
    std::optional<PointerReading> last;
    unsigned answeredFromLast = 0;

    // A warp makes no input event, so a sleeping follower asks where the pointer is now and
    // then. The server itself times the questions: on a second connection, waits on its
    // SERVERTIME counter (SYNC) each hold the pointer query after them for the interval, so
    // each answer wakes the thread once, with no timer of its own and no wait for a reply; a
    // batch of them is sent at once, so the server is written to (and woken) only once a batch.
    // Without SYNC, the thread's own timer and a plain query do the same at two wakes each.
    struct WarpProbe {
        static constexpr unsigned kBatch = 8;
        Display* display = nullptr;
        bool tried = false;
        XSyncCounter servertime = 0;
        bool given_up = false;  // the server did not hold the queries, or the connection broke
        std::array<unsigned int, kBatch> sequences{};
        unsigned next = 0;     // the first answer still to come
        unsigned pending = 0;  // answers still to come
        std::chrono::steady_clock::time_point sent;
    } probe;

    ~ThreadConnection() {
        if (probe.display != nullptr) XCloseDisplay(probe.display);
        if (display != nullptr) XCloseDisplay(display);
    }
};

thread_local ThreadConnection t_connection;

// The error handler is process-wide and shared with GTK and the sensors. Errors of a
// connection of ours (a window that went away between two requests) are dropped; they are
// delivered on the thread that owns the connection, so a thread-local test finds them.
std::atomic<XErrorHandler> g_previous_handler{nullptr};
std::once_flag g_handler_installed;

int drop_own_errors(Display* display, XErrorEvent* event) {
    if (display != nullptr && (display == t_connection.display || display == t_connection.probe.display)) return 0;
    const XErrorHandler previous = g_previous_handler.load();
    return previous != nullptr ? previous(display, event) : 0;
}

// Asks for the raw motion, button and touch events of every pointer device, which the server
// sends to the root window whatever window the pointer is over and whoever grabbed it.
bool select_raw_pointer_events(Display* display, Window root) {
    int opcode = 0;
    int event_base = 0;
    int error_base = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base)) return false;
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success) return false;
    // Raw events reach root windows during grabs only from version 2.1 on.
    if (major < 2 || (major == 2 && minor < 1)) return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    if (minor >= 2) {
        XISetMask(bits, XI_RawTouchBegin);
        XISetMask(bits, XI_RawTouchUpdate);
        XISetMask(bits, XI_RawTouchEnd);
    }
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    if (XISelectEvents(display, root, &mask, 1) != Success) return false;
    XSync(display, False);
    return true;
}

// True when the pointer may have changed since the last reading: an event arrived (they are
// dropped, a reading follows). Costs one poll() when nothing came.
bool pointer_events_arrived(Display* display) {
    if (XQLength(display) == 0) {
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) return false;
    }
    bool any = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        any = true;
    }
    return any;
}

// Asks the server where the pointer is; nothing when it is on another screen.
std::optional<PointerReading> query_pointer(ThreadConnection& c) {
    Window root_return = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int win_x = 0;
    int win_y = 0;
    unsigned int mask = 0;
    // The server reports the logical buttons: a user's swapped mapping is already applied.
    if (!XQueryPointer(c.display, c.root, &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask)) {
        return std::nullopt;
    }
    return PointerReading{root_x, root_y, (mask & Button1Mask) != 0};
}

// Opens the probe's connection once; false when the server cannot time the question.
bool open_probe(ThreadConnection& c) {
    ThreadConnection::WarpProbe& p = c.probe;
    if (p.tried) return p.display != nullptr && !p.given_up;
    p.tried = true;
    p.display = XOpenDisplay(nullptr);
    if (p.display == nullptr) return false;
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    int count = 0;
    XSyncSystemCounter* counters = nullptr;
    if (XSyncQueryExtension(p.display, &event_base, &error_base) && XSyncInitialize(p.display, &major, &minor)) {
        counters = XSyncListSystemCounters(p.display, &count);
    }
    for (int i = 0; i < count; ++i) {
        if (std::string_view(counters[i].name) == "SERVERTIME") p.servertime = counters[i].counter;
    }
    if (counters != nullptr) XSyncFreeSystemCounterList(counters);
    if (p.servertime == 0) {
        XCloseDisplay(p.display);
        p.display = nullptr;
    }
    return p.display != nullptr;
}

// Asks for the pointer a batch of times, each once the interval has passed on the server's clock.
void send_probes(ThreadConnection& c, std::chrono::milliseconds interval) {
    ThreadConnection::WarpProbe& p = c.probe;
    XSyncWaitCondition condition{};
    condition.trigger.counter = p.servertime;
    condition.trigger.value_type = XSyncRelative;
    XSyncIntToValue(&condition.trigger.wait_value, static_cast<int>(interval.count()));
    condition.trigger.test_type = XSyncPositiveComparison;
    // No CounterNotify event when a wait ends: only the queries' answers come back.
    XSyncMaxValue(&condition.event_threshold);
    xcb_connection_t* connection = XGetXCBConnection(p.display);
    for (unsigned i = 0; i < ThreadConnection::WarpProbe::kBatch; ++i) {
        XSyncAwait(p.display, &condition, 1);
        // Xlib hands its buffered request over before XCB sends the query, keeping their order.
        p.sequences[i] = xcb_query_pointer(connection, static_cast<xcb_window_t>(c.root)).sequence;
    }
    XFlush(p.display);
    p.next = 0;
    p.pending = ThreadConnection::WarpProbe::kBatch;
    p.sent = std::chrono::steady_clock::now();
}

// Takes the answers that have come: true and the latest reading (nothing when the pointer is
// on another screen) when there was one, false while none has come.
bool probe_answers(ThreadConnection& c, std::optional<PointerReading>& reading) {
    ThreadConnection::WarpProbe& p = c.probe;
    xcb_connection_t* connection = XGetXCBConnection(p.display);
    if (p.pending == 0) return false;
    if (xcb_connection_has_error(connection) != 0) {
        // Kept open (closing a broken connection ends the process) and never asked again.
        p.given_up = true;
        p.pending = 0;
        reading = c.last;
        return true;
    }
    bool any = false;
    while (p.pending > 0) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(connection, p.sequences[p.next], &reply, &error) == 0) break;
        ++p.next;
        --p.pending;
        any = true;
        reading.reset();
        if (reply != nullptr) {
            const auto* answer = static_cast<const xcb_query_pointer_reply_t*>(reply);
            if (answer->same_screen != 0) {
                reading = PointerReading{answer->root_x, answer->root_y, (answer->mask & XCB_BUTTON_MASK_1) != 0};
            }
        }
        std::free(reply);
        std::free(error);
    }
    // Nothing is asked for on this connection; anything else that came is dropped.
    while (xcb_generic_event_t* other = xcb_poll_for_event(connection)) std::free(other);
    return any;
}

void ask_raw_events(ThreadConnection& c) {
    if (c.followsPointer && !c.rawEventsAsked) {
        c.rawEventsAsked = true;
        c.hasRawEvents = select_raw_pointer_events(c.display, c.root);
    }
}

ThreadConnection* own_connection() {
    ThreadConnection& c = t_connection;
    if (c.display != nullptr) return &c;
    // A display that cannot be opened is tried again now and then, not on every pass.
    if (c.failures > 0 && (++c.failures % 64) != 0) return nullptr;
    c.display = XOpenDisplay(nullptr);
    if (c.display == nullptr) {
        c.failures = std::max(c.failures, 1u);
        return nullptr;
    }
    c.failures = 0;
    std::call_once(g_handler_installed, [] { g_previous_handler.store(XSetErrorHandler(drop_own_errors)); });
    c.root = DefaultRootWindow(c.display);
    int event_base = 0;
    int error_base = 0;
    c.hasShape = XShapeQueryExtension(c.display, &event_base, &error_base) != 0;
    return &c;
}

// ---- Reading the monitors (main thread, GDK's connection) ----

std::vector<unsigned long> cardinals(Display* display, Window window, Atom property, long max_items,
                                     Atom type = XA_CARDINAL) {
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, max_items, False, type, &actual_type, &actual_format,
                           &count, &bytes_after, &data) == Success &&
        data != nullptr && actual_type == type && actual_format == 32) {
        // Format-32 items come back as longs, whatever the platform.
        items.resize(count);
        std::memcpy(items.data(), data, count * sizeof(unsigned long));
    }
    if (data != nullptr) XFree(data);
    return items;
}

std::string text_property(Display* display, Window window, Atom property) {
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long count = 0;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, XA_STRING, &actual_type, &actual_format,
                           &count, &bytes_after, &data) == Success &&
        data != nullptr && actual_format == 8) {
        text.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return text;
}

// The Xft.dpi resource; 96 when absent, unreadable or below 97.
double xft_dpi(Display* display, Window root) {
    const std::string resources = text_property(display, root, XInternAtom(display, "RESOURCE_MANAGER", False));
    std::string_view rest(resources);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        constexpr std::string_view key = "Xft.dpi:";
        if (line.substr(0, key.size()) != key) continue;
        const std::string value(line.substr(key.size()));
        char* parsed_end = nullptr;
        const double dpi = std::strtod(value.c_str(), &parsed_end);
        if (parsed_end != value.c_str() && dpi >= 97.0 && dpi < 10000.0) return dpi;
        return 96.0;
    }
    return 96.0;
}

std::vector<DesktopMonitor> read_monitors(Display* display, double gdk_scale) {
    const Window root = DefaultRootWindow(display);
    std::vector<DesktopMonitor> list;
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (XRRQueryExtension(display, &event_base, &error_base) && XRRQueryVersion(display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        if (XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                DesktopMonitor m;
                m.left = info[i].x;
                m.top = info[i].y;
                m.width = info[i].width;
                m.height = info[i].height;
                m.primary = info[i].primary != 0;
                if (m.width > 0 && m.height > 0) list.push_back(m);
            }
            XRRFreeMonitors(info);
        }
    }
    if (list.empty()) {
        // No monitor list: the whole screen is one monitor.
        const int screen = DefaultScreen(display);
        DesktopMonitor m;
        m.width = DisplayWidth(display, screen);
        m.height = DisplayHeight(display, screen);
        m.primary = true;
        list.push_back(m);
    }

    // _NET_WORKAREA holds one rectangle per virtual desktop, over the whole screen.
    const std::vector<unsigned long> area = cardinals(display, root, XInternAtom(display, "_NET_WORKAREA", False), 4096);
    const std::vector<unsigned long> current =
        cardinals(display, root, XInternAtom(display, "_NET_CURRENT_DESKTOP", False), 1);
    std::size_t desk = current.empty() ? 0 : current[0];
    if ((desk + 1) * 4 > area.size()) desk = 0;

    const double scale = std::max({1.0, xft_dpi(display, root) / 96.0, gdk_scale});
    for (DesktopMonitor& m : list) {
        m.scale = scale;
        if (area.size() >= 4) {
            // The values are unsigned; a desktop writing negative ones means small numbers.
            const double x = static_cast<double>(static_cast<long>(area[desk * 4]));
            const double y = static_cast<double>(static_cast<long>(area[desk * 4 + 1]));
            const double w = static_cast<double>(area[desk * 4 + 2]);
            const double h = static_cast<double>(area[desk * 4 + 3]);
            clip_work_area(m, x, y, x + w, y + h);
        } else {
            clip_work_area(m, m.left, m.top, static_cast<double>(m.left) + m.width,
                           static_cast<double>(m.top) + m.height);
        }
    }
    return list;
}

// ---- Signals ----

struct WindowRef {
    GtkDesktop* desktop;
    uint64_t xid;
};

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* ref = static_cast<WindowRef*>(data);
    const int s = std::max(1, gdk_window_get_scale_factor(event->window));
    ref->desktop->window_configured(ref->xid, WindowBox{event->x * s, event->y * s, event->width * s, event->height * s});
    return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* ref = static_cast<WindowRef*>(data);
    ref->desktop->window_gone(ref->xid);
}

void free_ref(gpointer data, GClosure*) { delete static_cast<WindowRef*>(data); }

void on_screen_changed(GdkScreen*, gpointer data) { static_cast<GtkDesktop*>(data)->refresh_monitors(); }

// A window manager names its check window on the root, and the window names itself.
bool window_manager_running(Display* display, Window root, Atom check) {
    const std::vector<unsigned long> named = cardinals(display, root, check, 1, XA_WINDOW);
    if (named.empty()) return false;
    const std::vector<unsigned long> self = cardinals(display, static_cast<Window>(named[0]), check, 1, XA_WINDOW);
    return !self.empty() && self[0] == named[0];
}

struct RootWatch {
    GtkDesktop* desktop;
    Atom workarea;
    Atom current_desktop;
    Atom resources;
    Atom wm_check;
    int randr_events;  // RandR's first event code; -1 without RandR
};

GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    const auto* event = static_cast<const XEvent*>(xevent);
    auto* watch = static_cast<RootWatch*>(data);
    GtkDesktop& desktop = *watch->desktop;
    switch (event->type) {
        case PropertyNotify: {
            const Atom a = event->xproperty.atom;
            if (a == watch->resources) {
                desktop.follow_resources();
            } else if (a == watch->workarea || a == watch->current_desktop) {
                desktop.refresh_monitors();
            } else if (a == watch->wm_check) {
                desktop.follow_window_manager();
            }
            break;
        }
        // Without a window manager nobody keeps the companions above a window raised over them.
        // The window raised sits right above the one that was on top; a window mapped anew is
        // on top. Menus and tooltips (override-redirect) stay above for their short lives.
        case ConfigureNotify:
            if (event->xconfigure.window == event->xconfigure.event) {
                // The root itself: the server says so when monitors are added, removed or made
                // primary (xrandr --setmonitor sends no RandR event) and when the screen is resized.
                desktop.refresh_monitors();
            } else if (!event->xconfigure.override_redirect && desktop.is_companion(event->xconfigure.above) &&
                       !desktop.is_companion(event->xconfigure.window)) {
                desktop.restack_soon();
            }
            break;
        case MapNotify:
            if (!event->xmap.override_redirect && !desktop.is_companion(event->xmap.window)) desktop.restack_soon();
            break;
        case CirculateNotify:
            if (event->xcirculate.place == PlaceOnTop && !desktop.is_companion(event->xcirculate.window)) {
                desktop.restack_soon();
            }
            break;
        default:
            // Outputs and their modes changed.
            if (watch->randr_events >= 0 && (event->type == watch->randr_events + RRScreenChangeNotify ||
                                             event->type == watch->randr_events + RRNotify)) {
                desktop.refresh_monitors();
            }
            break;
    }
    return GDK_FILTER_CONTINUE;
}

GtkWidget* widget_of(uint64_t xid, GdkWindow** gdk_window_out) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
    GdkWindow* gdk_window = gdk_x11_window_lookup_for_display(display, static_cast<Window>(xid));
    if (gdk_window == nullptr) return nullptr;
    gpointer user_data = nullptr;
    gdk_window_get_user_data(gdk_window, &user_data);
    if (user_data == nullptr || !GTK_IS_WINDOW(user_data)) return nullptr;
    if (gdk_window_out != nullptr) *gdk_window_out = gdk_window;
    return GTK_WIDGET(user_data);
}

// A shown window's size as GTK has it laid out now, in the requests' physical pixels; none for a
// hidden window. Read before the lock: it is main-thread state, and no window call is made under
// the lock.
std::optional<std::pair<int, int>> shown_size(GtkWidget* widget, GdkWindow* gdk_window) {
    if (widget == nullptr || !gtk_widget_get_mapped(widget)) return std::nullopt;
    const int s = std::max(1, gdk_window_get_scale_factor(gdk_window));
    return std::make_pair(gtk_widget_get_allocated_width(widget) * s, gtk_widget_get_allocated_height(widget) * s);
}

// Asked to become smaller, in both directions at most and in one at least.
bool shrinks(const std::pair<int, int>& now, const WindowBox& box) {
    return box.width <= now.first && box.height <= now.second && (box.width < now.first || box.height < now.second);
}

struct Job {
    GtkDesktop* desktop;
    uint64_t xid;
    bool watch_only;
};

// X reports no motion when a window moves under a pointer that rests, and GDK, after the move,
// tells the window the pointer is where it last was in it. A page that then draws its content
// shifted by the move (the pet beside its card, held inside the screen) finds the pointer off
// that content and loses its hover (WebKitGTK 2.52 and later act on that stale place; the card
// closed, and the pointer's next crossing opened it again). So after a move the window's view is
// told, as a move of the pointer would tell it, where the pointer now is, when the pointer is over
// the window (where its input region lets it be) and no button is held (a drag's own motion
// tells it).
void tell_view_where_the_pointer_is(GdkWindow* toplevel) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(toplevel));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    double x = 0;
    double y = 0;
    GdkWindow* under = gdk_device_get_window_at_position_double(pointer, &x, &y);
    if (under == nullptr || gdk_window_get_toplevel(under) != toplevel) return;
    double root_x = 0;
    double root_y = 0;
    GdkModifierType state{};
    gdk_device_get_position_double(pointer, nullptr, &root_x, &root_y);
    gdk_window_get_device_position_double(toplevel, pointer, nullptr, nullptr, &state);
    constexpr unsigned kButtons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;
    if ((static_cast<unsigned>(state) & kButtons) != 0) return;
    GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
    event->motion.window = static_cast<GdkWindow*>(g_object_ref(under));
    event->motion.send_event = TRUE;
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    event->motion.x_root = root_x;
    event->motion.y_root = root_y;
    event->motion.state = static_cast<guint>(state);
    gdk_event_set_device(event, pointer);
    gdk_event_put(event);
    gdk_event_free(event);
}

// GDK's own motion for a move comes once the server's configure notify is read, which on a busy
// machine can be after the place told above: the card then closed once all the same. So the
// pointer's place is told again when the loop has nothing more urgent after each configure.
gboolean tell_again_after_configure(GtkWidget* widget, GdkEventConfigure*, gpointer) {
    GdkWindow* toplevel = gtk_widget_get_window(widget);
    if (toplevel == nullptr || !gtk_widget_get_mapped(widget)) return FALSE;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto* shown = static_cast<GdkWindow*>(data);
            if (!gdk_window_is_destroyed(shown) && gdk_window_is_visible(shown)) tell_view_where_the_pointer_is(shown);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(toplevel), g_object_unref);
    return FALSE;
}

void tell_pointer_after_each_configure(GtkWidget* widget) {
    static const char* const kTold = "pluvo-pointer-after-configure";
    if (g_object_get_data(G_OBJECT(widget), kTold) != nullptr) return;
    g_object_set_data(G_OBJECT(widget), kTold, GINT_TO_POINTER(1));
    g_signal_connect_after(widget, "configure-event", G_CALLBACK(tell_again_after_configure), nullptr);
}

}  // namespace

std::unique_ptr<GtkDesktop> GtkDesktop::create() {
    std::unique_ptr<GtkDesktop> desktop(new GtkDesktop);
    desktop->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    GdkDisplay* display = gdk_display_get_default();
    if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
        GdkScreen* screen = gdk_display_get_default_screen(display);
        g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_screen_changed), desktop.get());
        g_signal_connect(screen, "size-changed", G_CALLBACK(on_screen_changed), desktop.get());
        Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
        GdkWindow* root = gdk_get_default_root_window();
        gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK |
                                                              GDK_STRUCTURE_MASK));
        int randr_events = -1;
        int randr_errors = 0;
        if (XRRQueryExtension(xdisplay, &randr_events, &randr_errors)) {
            // The mask replaces GDK's own selection on the root, so it keeps GDK's events too.
            XRRSelectInput(xdisplay, GDK_WINDOW_XID(root),
                           RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                               RROutputPropertyNotifyMask);
        } else {
            randr_events = -1;
        }
        // Lives as long as the desktop, which lives as long as the process.
        auto* watch = new RootWatch{desktop.get(),
                                    XInternAtom(xdisplay, "_NET_WORKAREA", False),
                                    XInternAtom(xdisplay, "_NET_CURRENT_DESKTOP", False),
                                    XInternAtom(xdisplay, "RESOURCE_MANAGER", False),
                                    XInternAtom(xdisplay, "_NET_SUPPORTING_WM_CHECK", False),
                                    randr_events};
        desktop->wm_check_ = watch->wm_check;
        gdk_window_add_filter(root, on_root_event, watch);
        desktop->follow_window_manager();
    }
    desktop->refresh_monitors();
    return desktop;
}

GtkDesktop::~GtkDesktop() {
    if (wake_fd_ >= 0) close(wake_fd_);
}

void GtkDesktop::follow_window_manager() {
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* root = gdk_get_default_root_window();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display) || root == nullptr) return;
    gdk_x11_display_error_trap_push(display);
    const bool managed = window_manager_running(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(root), wm_check_);
    gdk_x11_display_error_trap_pop_ignored(display);
    const bool watch_stacking = !managed;
    if (watch_stacking == watching_stacking_) return;
    watching_stacking_ = watch_stacking;
    // Only without a window manager: with one, its own restacking is left alone, and the
    // root's many structure events would wake the program for nothing.
    const int events = gdk_window_get_events(root);
    gdk_window_set_events(root, static_cast<GdkEventMask>(watch_stacking ? events | GDK_SUBSTRUCTURE_MASK
                                                                         : events & ~GDK_SUBSTRUCTURE_MASK));
}

bool GtkDesktop::is_companion(unsigned long window) {
    if (window == 0) return false;
    std::lock_guard lock(mutex_);
    auto it = windows_.find(window);
    return it != windows_.end() && it->second.watching;
}

void GtkDesktop::restack_soon() {
    if (restack_source_ != 0) return;
    // One restack for a burst of events, and at most one per kRestackGap: two programs that
    // each want to be on top take turns slowly instead of spinning.
    const gint64 now = g_get_monotonic_time();
    const gint64 since = now - last_restack_us_;
    const guint delay_ms = since >= kRestackGapMs * 1000 ? 0 : static_cast<guint>((kRestackGapMs * 1000 - since) / 1000 + 1);
    restack_source_ = g_timeout_add_full(G_PRIORITY_HIGH, delay_ms, [](gpointer data) -> gboolean {
        static_cast<GtkDesktop*>(data)->restack_now();
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

void GtkDesktop::restack_now() {
    restack_source_ = 0;
    last_restack_us_ = g_get_monotonic_time();
    GdkDisplay* display = gdk_display_get_default();
    GdkWindow* root = gdk_get_default_root_window();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display) || root == nullptr || !watching_stacking_) return;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    Window root_return = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    gdk_x11_display_error_trap_push(display);
    // Bottom to top: the companions go up in the order they had, none covering another anew.
    if (XQueryTree(xdisplay, GDK_WINDOW_XID(root), &root_return, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            if (is_companion(children[i])) XRaiseWindow(xdisplay, children[i]);
        }
    }
    if (children != nullptr) XFree(children);
    XFlush(xdisplay);
    gdk_x11_display_error_trap_pop_ignored(display);
}

double GtkDesktop::gdk_scale() const {
    GdkWindow* root = gdk_get_default_root_window();
    return root != nullptr ? std::max(1, gdk_window_get_scale_factor(root)) : 1.0;
}

void GtkDesktop::refresh_monitors() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    gdk_x11_display_error_trap_push(display);
    std::vector<DesktopMonitor> list = read_monitors(GDK_DISPLAY_XDISPLAY(display), gdk_scale());
    gdk_x11_display_error_trap_pop_ignored(display);
    {
        std::lock_guard lock(mutex_);
        if (list == monitors_) return;
        monitors_ = std::move(list);
    }
    wake_pointer_follower();
}

// GTK reads Xft.dpi from the resources once, when it opens the display, and after that only
// from a settings daemon (XSETTINGS); the web views draw at that resolution over 96. Without a
// daemon, a new Xft.dpi is handed to GTK here, as a daemon would hand it, so that the pages
// draw at the scale the windows are placed and hit-tested at.
void GtkDesktop::follow_resources() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(xdisplay));
    gdk_x11_display_error_trap_push(display);
    const bool daemon = XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
    const double dpi = xft_dpi(xdisplay, DefaultRootWindow(xdisplay));
    gdk_x11_display_error_trap_pop_ignored(display);
    GtkSettings* settings = gtk_settings_get_default();
    if (!daemon && settings != nullptr) {
        const gint wanted = static_cast<gint>(std::lround(dpi * 1024));
        gint now = 0;
        g_object_get(settings, "gtk-xft-dpi", &now, nullptr);
        if (now != wanted) g_object_set(settings, "gtk-xft-dpi", wanted, nullptr);
    }
    refresh_monitors();
}

std::optional<DesktopMonitor> GtkDesktop::primary_monitor() {
    std::lock_guard lock(mutex_);
    const DesktopMonitor* m = primary_of(monitors_.data(), monitors_.size());
    if (m == nullptr) return std::nullopt;
    return *m;
}

std::optional<DesktopMonitor> GtkDesktop::monitor_at(int32_t x, int32_t y) {
    std::lock_guard lock(mutex_);
    const DesktopMonitor* m = nearest_monitor(monitors_.data(), monitors_.size(), x, y);
    if (m == nullptr) return std::nullopt;
    return *m;
}

void GtkDesktop::follow_pointer() { t_connection.followsPointer = true; }

std::optional<PointerReading> GtkDesktop::read_pointer() {
    ThreadConnection* c = own_connection();
    if (c == nullptr) return std::nullopt;
    ask_raw_events(*c);
    // A client that warps the pointer (automation, remote desktops) makes no raw event: the
    // server is asked anyway every fourth reading, well within a fifth of a second at the
    // hit-test thread's pace.
    constexpr unsigned kMostAnswersFromLast = 4;
    if (c->hasRawEvents && c->last && !pointer_events_arrived(c->display) &&
        ++c->answeredFromLast < kMostAnswersFromLast) {
        return c->last;
    }
    c->answeredFromLast = 0;
    c->last = query_pointer(*c);
    return c->last;
}

void GtkDesktop::wait_for_pointer(std::optional<std::chrono::milliseconds> warp_check) {
    ThreadConnection* c = own_connection();
    if (c == nullptr || !c->followsPointer || wake_fd_ < 0) return;
    ask_raw_events(*c);
    // Without raw events a move cannot be heard: the caller reads at its own pace.
    if (!c->hasRawEvents) return;
    const std::chrono::milliseconds interval =
        warp_check ? std::max(std::chrono::milliseconds(1), *warp_check) : std::chrono::milliseconds(0);
    const bool timed_by_server = warp_check && open_probe(*c);
    for (;;) {
        if (XQLength(c->display) > 0) return;
        if (timed_by_server && c->probe.pending == 0) send_probes(*c, interval);
        pollfd fds[3] = {{ConnectionNumber(c->display), POLLIN, 0},
                         {wake_fd_, POLLIN, 0},
                         {c->probe.pending > 0 ? ConnectionNumber(c->probe.display) : -1, POLLIN, 0}};
        // With the server's timing, the own timer only guards against an answer that never comes.
        const int timeout = !warp_check ? -1 : static_cast<int>(timed_by_server ? 4 * interval.count() : interval.count());
        const int ready = poll(fds, 3, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        if ((fds[1].revents & POLLIN) != 0) {
            uint64_t count = 0;
            // Several wakes come out as one; a failed read leaves the next wait short.
            (void)!read(wake_fd_, &count, sizeof count);
            return;
        }
        // Events (the reading drops them), or a broken connection (the reading finds out).
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return;
        std::optional<PointerReading> now;
        if (fds[2].revents != 0) {
            const bool first = c->probe.next == 0;
            const auto waited = std::chrono::steady_clock::now() - c->probe.sent;
            if (!probe_answers(*c, now)) continue;
            // The first answer long before its time: the server does not hold the queries;
            // ask the old way from now on.
            if (first && waited < interval / 2) c->probe.given_up = true;
            if (c->probe.given_up) return;
            if (!warp_check) continue;  // answers asked for while a companion was shown
            // An answer may have waited in the socket while the thread was busy, older than
            // the last reading: it only says to ask the server afresh.
            if (now != c->last) {
                c->last.reset();
                return;
            }
            continue;
        }
        if (ready == 0 && warp_check) {
            // A warp found: the next reading answers with where the pointer is now.
            const std::optional<PointerReading> asked = query_pointer(*c);
            if (asked != c->last) {
                c->last = asked;
                c->answeredFromLast = 0;
                return;
            }
        }
    }
}

void GtkDesktop::wake_pointer_follower() {
    if (wake_fd_ < 0) return;
    const uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
}

std::optional<WindowBox> GtkDesktop::window_box(uint64_t window) {
    bool post = false;
    std::optional<WindowBox> box;
    {
        std::lock_guard lock(mutex_);
        Tracked& t = windows_[window];
        if (!t.watching) {
            t.watching = true;
            post = true;
        }
        box = t.box;
    }
    if (post) {
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* job = static_cast<Job*>(data);
                job->desktop->watch(job->xid);
                return G_SOURCE_REMOVE;
            },
            new Job{this, window, true}, [](gpointer data) { delete static_cast<Job*>(data); });
    }
    return box;
}

void GtkDesktop::watch(uint64_t window) {
    GdkWindow* gdk_window = nullptr;
    GtkWidget* widget = widget_of(window, &gdk_window);
    if (widget == nullptr) {
        std::lock_guard lock(mutex_);
        windows_.erase(window);  // unknown here: a later call looks again
        return;
    }
    g_signal_connect_data(widget, "configure-event", G_CALLBACK(on_configure), new WindowRef{this, window}, free_ref,
                          GConnectFlags(0));
    g_signal_connect_data(widget, "destroy", G_CALLBACK(on_destroy), new WindowRef{this, window}, free_ref,
                          GConnectFlags(0));
    const int s = std::max(1, gdk_window_get_scale_factor(gdk_window));
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    const WindowBox box{x * s, y * s, gdk_window_get_width(gdk_window) * s, gdk_window_get_height(gdk_window) * s};
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        Tracked& t = windows_[window];
        t.watching = true;
        if (!t.box) {
            t.box = box;
            known = true;
        }
    }
    if (known) wake_pointer_follower();
}

void GtkDesktop::window_configured(uint64_t window, WindowBox box) { set_box(window, box); }

void GtkDesktop::window_gone(uint64_t window) {
    {
        std::lock_guard lock(mutex_);
        pending_.erase(window);
    }
    // Kept as watched with no box: the handle will not come back.
    set_box(window, std::nullopt);
}

void GtkDesktop::set_box(uint64_t window, std::optional<WindowBox> box) {
    {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(window);
        if (it == windows_.end() || it->second.box == box) return;
        it->second.box = box;
    }
    // The hit test reads the boxes: a window that moved under a still pointer changes answers.
    wake_pointer_follower();
}

void GtkDesktop::request(uint64_t window, const Pending& change) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        Pending& p = pending_[window];
        if (change.box) {
            p.box = change.box;
            p.position.reset();
        }
        if (change.position) {
            if (p.box) {
                p.box->x = change.position->first;
                p.box->y = change.position->second;
            } else {
                p.position = change.position;
            }
        }
        p.raise = p.raise || change.raise;
        // While a shrink waits for the window's content, a request that no longer shrinks it (the
        // pet picked up again) must not wait too: it gets a job of its own.
        if (!p.posted || p.settling != 0) {
            p.posted = true;
            post = true;
        }
    }
    if (!post) return;  // the job already on its way carries this request too
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            job->desktop->apply_pending(job->xid);
            return G_SOURCE_REMOVE;
        },
        new Job{this, window, false}, [](gpointer data) { delete static_cast<Job*>(data); });
}

void GtkDesktop::apply(uint64_t window, uint64_t settled) {
    GdkWindow* gdk_window = nullptr;
    GtkWidget* widget = widget_of(window, &gdk_window);
    WindowSettle* const owner_settle = widget != nullptr ? window_settle_of(widget) : nullptr;
    const std::optional<std::pair<int, int>> now = owner_settle != nullptr ? shown_size(widget, gdk_window) : std::nullopt;
    Pending p;
    bool watched = false;
    WindowSettle* settle = nullptr;
    uint64_t wait = 0;
    std::optional<WindowBox> target;
    {
        std::lock_guard lock(mutex_);
        auto it = pending_.find(window);
        if (it == pending_.end()) return;
        Pending& q = it->second;
        if (settled != 0 && settled != q.settling) return;  // a wait that a later request made moot
        if (settled == 0 && now && q.box && shrinks(*now, *q.box)) settle = owner_settle;
        if (settle != nullptr && q.settling != 0) return;  // the wait under way applies the newest request
        if (settle != nullptr) {
            wait = ++last_settle_;
            q.settling = wait;
            q.posted = true;
            target = q.box;
        } else {
            p = q;
            q = Pending{};
        }
        auto tracked = windows_.find(window);
        watched = tracked != windows_.end() && tracked->second.watching;
    }
    if (widget == nullptr) return;
    if (!watched) watch(window);
    if (settle != nullptr) {
        // The hit test already takes the window as where it is going.
        set_box(window, target);
        settle->settle(widget, [this, window, wait, alive = std::weak_ptr<int>(alive_)] {
            if (alive.lock()) apply(window, wait);
        });
        return;
    }
    const int s = std::max(1, gdk_window_get_scale_factor(gdk_window));
    std::optional<WindowBox> placed;
    if (p.box) {
        const int x = p.box->x / s;
        const int y = p.box->y / s;
        const int width = std::max(1, p.box->width / s);
        const int height = std::max(1, p.box->height / s);
        // On a shown window gtk_window_move moves at once, while gtk_window_resize sizes it only
        // at the next layout: in between, its old content showed at the new corner (a pet picked
        // up drawn at the screen's corner; a landing pet's spot empty). So a shown window changes
        // place and size in one request. GTK is told the size, and its layout, finding the window
        // so, sends nothing more; the place of a shown window is GDK's alone (gtk_window_move
        // would only send the move again). A hidden window is put there on the server too, not
        // only told to GTK for when it is shown: shown on a busy machine, GTK sometimes sent the
        // new size alone, and the window appeared at its old place (the docked pet at the place
        // its slide off the edge ended).
        gdk_window_move_resize(gdk_window, x, y, width, height);
        if (!gtk_widget_get_mapped(widget)) gtk_window_move(GTK_WINDOW(widget), x, y);
        gtk_window_resize(GTK_WINDOW(widget), width, height);
        placed = p.box;
    } else if (p.position) {
        gtk_window_move(GTK_WINDOW(widget), p.position->first / s, p.position->second / s);
        std::optional<WindowBox> moved;
        {
            std::lock_guard lock(mutex_);
            moved = windows_[window].box;
        }
        if (moved) {
            moved->x = p.position->first;
            moved->y = p.position->second;
            placed = moved;
        }
    }
    if (p.raise) gdk_window_raise(gdk_window);
    if (placed) set_box(window, placed);
    if (placed) tell_pointer_after_each_configure(widget);
    if (placed && gtk_widget_get_mapped(widget)) tell_view_where_the_pointer_is(gdk_window);
}

void GtkDesktop::place_window(uint64_t window, WindowBox box) {
    Pending change;
    change.box = box;
    request(window, change);
}

void GtkDesktop::move_window(uint64_t window, int32_t x, int32_t y) {
    Pending change;
    change.position = std::make_pair(x, y);
    request(window, change);
}

void GtkDesktop::raise_window(uint64_t window) {
    Pending change;
    change.raise = true;
    request(window, change);
}

std::optional<std::string> GtkDesktop::set_click_through(uint64_t window, bool through) {
    ThreadConnection* c = own_connection();
    if (c == nullptr) return std::string("no connection to the display");
    if (!c->hasShape) return std::string("the display has no shape extension");
    if (through) {
        // An empty input region: every click goes to what lies below.
        XShapeCombineRectangles(c->display, static_cast<Window>(window), ShapeInput, 0, 0, nullptr, 0, ShapeSet,
                                YXBanded);
    } else {
        XShapeCombineMask(c->display, static_cast<Window>(window), ShapeInput, 0, 0, None, ShapeSet);
    }
    XFlush(c->display);
    return std::nullopt;
}

}  // namespace pluvo::gtk

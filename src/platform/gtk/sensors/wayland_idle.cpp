/*
 * Keeps a private Wayland connection on which one ext-idle-notify notification is registered for
 * the first seat, plus a reader thread that dispatches the compositor's events. The idled event
 * stores the moment of last input (now minus notice) in an atomic, and the resumed event sets it
 * back to -1; idle_millis reads that atomic from any thread. A failed read or dispatch sets gone.
 * The destructor wakes the thread through an eventfd and joins it before tearing down the protocol
 * objects.
 */
#include "platform/gtk/sensors/wayland_idle.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "ext-idle-notify-v1-client-protocol.h"
#include "platform/gtk/system/system_clock.h"

namespace pluvo {

struct WaylandIdle::State {
    Clock* clock = nullptr;
    std::chrono::milliseconds notice{0};
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    ext_idle_notifier_v1* notifier = nullptr;
    ext_idle_notification_v1* notification = nullptr;
    // Written by the destructor to wake the reader's poll.
    int stop_fd = -1;
    std::thread reader;

    // The last input on the monotonic clock, in nanoseconds, while the seat is idle; -1 while
    // it is not (input came within `notice`).
    std::atomic<int64_t> last_input{-1};
    // Set by the reader when the connection fails; once set, idle_millis answers nullopt.
    std::atomic<bool> gone{false};

    ~State() {
        // The reader uses the display until it returns, so it is stopped and joined before
        // anything it touches is destroyed; after a failed connect it never started.
        if (reader.joinable()) {
            const uint64_t one = 1;
            (void)!write(stop_fd, &one, sizeof one);
            reader.join();
        }
        if (stop_fd >= 0) close(stop_fd);
        if (notification != nullptr) ext_idle_notification_v1_destroy(notification);
        if (notifier != nullptr) ext_idle_notifier_v1_destroy(notifier);
        if (seat != nullptr) wl_seat_destroy(seat);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (display != nullptr) wl_display_disconnect(display);
    }

    // Reads and dispatches the compositor's events as they come, until stopped or the
    // compositor goes away.
    void run() {
        pthread_setname_np(pthread_self(), "pluvo-idle");
        for (;;) {
            // prepare_read fails while events are already queued, so those are dispatched first;
            // otherwise the read could block with work pending.
            while (wl_display_prepare_read(display) != 0) {
                if (wl_display_dispatch_pending(display) < 0) return lost();
            }
            // Requests made during dispatch are sent before waiting.
            wl_display_flush(display);
            pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {stop_fd, POLLIN, 0}};
            // Every path that does not go on to read must cancel the prepared read; an interrupted
            // poll just retries.
            if (poll(fds, 2, -1) < 0) {
                wl_display_cancel_read(display);
                if (errno == EINTR) continue;
                return lost();
            }
            // The stop eventfd wins over pending display input.
            if (fds[1].revents != 0) {
                wl_display_cancel_read(display);
                return;
            }
            if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) return lost();
        }
    }
    void lost() { gone = true; }
};

namespace {

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) noexcept {
    auto& state = *static_cast<WaylandIdle::State*>(data);
    // Only the first seat and the first notifier are bound, both at version 1; later ones are
    // ignored.
    if (state.seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
        state.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (state.notifier == nullptr && std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
        state.notifier = static_cast<ext_idle_notifier_v1*>(
            wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    }
}

// Removal of a global is not followed.
void on_global_remove(void*, wl_registry*, uint32_t) noexcept {}

const wl_registry_listener registry_listener = {on_global, on_global_remove};

// Idle for `notice` now: the last input was that long ago.
void on_idled(void* data, ext_idle_notification_v1*) noexcept {
    auto& state = *static_cast<WaylandIdle::State*>(data);
    // For example, with notice 1000 ms and the event handled at 10 s on the clock, this stores 9 s
    // in nanoseconds.
    state.last_input = (state.clock->instant_now().since_origin - state.notice).count();
}

void on_resumed(void* data, ext_idle_notification_v1*) noexcept {
    static_cast<WaylandIdle::State*>(data)->last_input = -1;
}

const ext_idle_notification_v1_listener notification_listener = {on_idled, on_resumed};

}  // namespace

std::unique_ptr<WaylandIdle> WaylandIdle::connect(const std::string& display, Clock* clock,
                                                  std::chrono::milliseconds notice) {
    // Used when the caller passes no clock; being static, it outlives every State pointing at it.
    static SystemClock system_clock;
    auto state = std::make_unique<State>();
    state->clock = clock != nullptr ? clock : &system_clock;
    state->notice = notice;
    state->display = wl_display_connect(display.empty() ? nullptr : display.c_str());
    // Every early return destroys state, which releases only what was made so far.
    if (state->display == nullptr) return nullptr;
    state->registry = wl_display_get_registry(state->display);
    wl_registry_add_listener(state->registry, &registry_listener, state.get());
    // The roundtrip delivers the registry's globals to on_global; a compositor lacking a seat or
    // the notifier gives nullptr.
    if (wl_display_roundtrip(state->display) < 0 || state->seat == nullptr || state->notifier == nullptr) {
        return nullptr;
    }
    // The timeout sent to the compositor is notice in milliseconds.
    state->notification = ext_idle_notifier_v1_get_idle_notification(
        state->notifier, static_cast<uint32_t>(notice.count()), state->seat);
    ext_idle_notification_v1_add_listener(state->notification, &notification_listener, state.get());
    // A second roundtrip makes the compositor handle the request, so an error on it shows here,
    // before the thread takes over the display.
    if (wl_display_roundtrip(state->display) < 0) return nullptr;
    state->stop_fd = eventfd(0, EFD_CLOEXEC);
    if (state->stop_fd < 0) return nullptr;
    // The thread holds a raw State pointer; State lives in the WaylandIdle, whose destruction
    // joins the thread first.
    state->reader = std::thread([s = state.get()] { s->run(); });
    return std::unique_ptr<WaylandIdle>(new WaylandIdle(std::move(state)));
}

WaylandIdle::WaylandIdle(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandIdle::~WaylandIdle() = default;

std::optional<uint64_t> WaylandIdle::idle_millis() const {
    if (state_->gone) return std::nullopt;
    const int64_t last = state_->last_input;
    // -1 means input came within notice, or no idled event has arrived yet, so the reading is 0.
    if (last < 0) return 0;
    const int64_t now = state_->clock->instant_now().since_origin.count();
    // For example, last input at 9 s and now at 12.5 s gives (12.5e9 - 9e9) / 1e6 = 3500 ms; the
    // max keeps a clock reading before last from going negative.
    return static_cast<uint64_t>(std::max<int64_t>(0, now - last) / 1000000);
}

}  // namespace pluvo

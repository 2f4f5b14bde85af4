/*
 * Serves a minimal Wayland display on a thread of its own that advertises a seat and the
 * ext-idle-notify-v1 notifier, records each timeout clients ask for, and sends idled or resumed to
 * every live notification when the test says so. The test thread calls send(), which queues a
 * Command under the mutex and bumps an eventfd; the display's event loop then calls on_wake on the
 * compositor thread, which drains the queue through run_commands. A stop command ends
 * wl_display_run, so the destructor can join the thread before it tears down clients and the
 * display.
 */
#include "platform/gtk/sensors/fake_compositor.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "ext-idle-notify-v1-server-protocol.h"

namespace pluvo::testing {

namespace {
enum class Command : uint8_t { idle, resume, stop };
}

struct FakeIdleCompositor::State {
    wl_display* display = nullptr;
    int wake_fd = -1;
    wl_event_source* wake = nullptr;
    std::thread thread;

    mutable std::mutex mutex;  // guards the two below
    std::deque<Command> commands;
    std::vector<uint32_t> timeouts;
    std::vector<wl_resource*> notifications;  // the compositor's thread only

    // The eventfd is written after the lock is released; eventfd adds to its counter, so several
    // sends before the loop wakes yield one wakeup, which is why run_commands takes the whole
    // queue each time.
    void send(Command command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(command);
        }
        const uint64_t one = 1;
        (void)!write(wake_fd, &one, sizeof one);
    }

    // On the compositor's thread: false once told to stop.
    bool run_commands() {
        uint64_t count = 0;
        (void)!read(wake_fd, &count, sizeof count);
        std::deque<Command> now;
        {
            std::lock_guard lock(mutex);
            // Swapping takes the whole batch under the lock, so events are sent without holding it
            // and send() is never blocked by them.
            now.swap(commands);
        }
        for (const Command command : now) {
            // Commands queued behind stop in the same batch are dropped.
            if (command == Command::stop) return false;
            // Each notification hears each command whatever timeout it asked for; with none
            // registered a command does nothing.
            for (wl_resource* n : notifications) {
                if (command == Command::idle) ext_idle_notification_v1_send_idled(n);
                if (command == Command::resume) ext_idle_notification_v1_send_resumed(n);
            }
        }
        return true;
    }
};

namespace {

void destroy_resource(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

const struct ext_idle_notification_v1_interface notification_requests = {destroy_resource};

// Runs when a notification resource is destroyed, by the client's request or when its client goes,
// so run_commands never walks a freed resource.
void notification_gone(wl_resource* resource) {
    auto* state = static_cast<FakeIdleCompositor::State*>(wl_resource_get_user_data(resource));
    std::erase(state->notifications, resource);
}

void get_idle_notification(wl_client* client, wl_resource* notifier, uint32_t id, uint32_t timeout, wl_resource*) {
    auto* state = static_cast<FakeIdleCompositor::State*>(wl_resource_get_user_data(notifier));
    wl_resource* n = wl_resource_create(client, &ext_idle_notification_v1_interface, 1, id);
    wl_resource_set_implementation(n, &notification_requests, state, notification_gone);
    state->notifications.push_back(n);
    // Only timeouts is locked: timeouts() reads it from the test thread, while notifications is
    // touched only on the compositor thread.
    std::lock_guard lock(state->mutex);
    state->timeouts.push_back(timeout);
}

const struct ext_idle_notifier_v1_interface notifier_requests = {destroy_resource, get_idle_notification};

void bind_notifier(wl_client* client, void* data, uint32_t version, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &notifier_requests, data, nullptr);
}

// The seat is only named in the notifier's requests; clients make no requests on it here.
void bind_seat(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* r = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, nullptr, nullptr, nullptr);
}

int on_wake(int, uint32_t, void* data) {
    auto* state = static_cast<FakeIdleCompositor::State*>(data);
    if (!state->run_commands()) wl_display_terminate(state->display);
    return 0;
}

int listening_socket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that leaves no room for the terminating NUL in sun_path is refused.
    if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Any failed step returns before the thread starts, which leaves ok() false; the wake source is
// added before the thread runs, so the loop already watches it when the first command comes.
FakeIdleCompositor::FakeIdleCompositor(const std::string& socket_path) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.display = wl_display_create();
    const int listening = listening_socket(socket_path);
    if (s.display == nullptr || listening < 0 || wl_display_add_socket_fd(s.display, listening) != 0) return;
    wl_global_create(s.display, &wl_seat_interface, 1, &s, bind_seat);
    wl_global_create(s.display, &ext_idle_notifier_v1_interface, 1, &s, bind_notifier);
    s.wake_fd = eventfd(0, EFD_CLOEXEC);
    s.wake = wl_event_loop_add_fd(wl_display_get_event_loop(s.display), s.wake_fd, WL_EVENT_READABLE, on_wake, &s);
    s.thread = std::thread([display = s.display] { wl_display_run(display); });
}

FakeIdleCompositor::~FakeIdleCompositor() {
    // Joining before the display is touched keeps the loop from running while clients and the
    // display are destroyed.
    if (state_->thread.joinable()) {
        state_->send(Command::stop);
        state_->thread.join();
    }
    if (state_->wake != nullptr) wl_event_source_remove(state_->wake);
    if (state_->display != nullptr) {
        // Destroying the clients fires notification_gone for their notifications, which still
        // needs the State, so this comes before the State goes.
        wl_display_destroy_clients(state_->display);
        wl_display_destroy(state_->display);
    }
    if (state_->wake_fd >= 0) close(state_->wake_fd);
}

bool FakeIdleCompositor::ok() const {
    return state_->thread.joinable();
}

void FakeIdleCompositor::idle() {
    state_->send(Command::idle);
}

void FakeIdleCompositor::resume() {
    state_->send(Command::resume);
}

std::vector<uint32_t> FakeIdleCompositor::timeouts() const {
    std::lock_guard lock(state_->mutex);
    return state_->timeouts;
}

}  // namespace pluvo::testing

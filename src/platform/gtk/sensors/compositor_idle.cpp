#include "platform/gtk/sensors/compositor_idle.h"

#include <gio/gio.h>

#include "platform/gtk/sensors/session_bus.h"

namespace pluvo {
namespace {

// The pick is made once, at start, when a compositor may be at its busiest (the session is
// starting too): a service that is there gets longer to answer. One that is not there is
// known at once.
constexpr int kPickTimeoutMs = 3000;

}  // namespace

struct CompositorIdle::Bus {
    Bus(std::string address, int timeout_ms) : connection(std::move(address), timeout_ms) {}
    BusConnection connection;
};

const char* idle_service_name(IdleService service) {
    switch (service) {
        case IdleService::mutter_idle_monitor:
            return "org.gnome.Mutter.IdleMonitor";
        case IdleService::screen_saver:
            return "org.freedesktop.ScreenSaver";
        case IdleService::idle_notify:
            return "ext-idle-notify-v1";
        case IdleService::x_server:
            break;
    }
    return "the X server";
}

CompositorIdle::CompositorIdle(std::string bus_address, int call_timeout_ms)
    : call_timeout_ms_(call_timeout_ms),
      bus_(std::make_unique<Bus>(bus_address.empty() ? session_bus_address() : std::move(bus_address),
                                 call_timeout_ms)) {}

CompositorIdle::~CompositorIdle() = default;

IdleService CompositorIdle::find_service() {
    for (const IdleService service : {IdleService::mutter_idle_monitor, IdleService::screen_saver}) {
        if (ask(service, kPickTimeoutMs)) return service;
    }
    return IdleService::x_server;
}

std::optional<uint64_t> CompositorIdle::idle_millis(IdleService service) {
    return ask(service, call_timeout_ms_);
}

std::optional<uint64_t> CompositorIdle::ask(IdleService service, int timeout_ms) {
    struct Question {
        const char* path;
        const char* method;
        const char* reply_type;
    };
    Question q{};
    if (service == IdleService::mutter_idle_monitor) {
        q = {"/org/gnome/Mutter/IdleMonitor/Core", "GetIdletime", "(t)"};
    } else if (service == IdleService::screen_saver) {
        // Milliseconds, as the screen savers that answer it count.
        q = {"/org/freedesktop/ScreenSaver", "GetSessionIdleTime", "(u)"};
    } else {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    const char* name = idle_service_name(service);  // the service's bus name and interface
    GVariant* reply = bus_->connection.call(name, q.path, name, q.method, nullptr, q.reply_type, timeout_ms);
    if (reply == nullptr) return std::nullopt;
    GVariant* value = g_variant_get_child_value(reply, 0);
    const uint64_t millis = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT64) ? g_variant_get_uint64(value)
                                                                               : g_variant_get_uint32(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return millis;
}

}  // namespace pluvo

#include "platform/gtk/sensors/session_lock.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace pluvo {
namespace {

// Long enough for a busy but working service, short enough that a hung one costs a tick
// little time.
constexpr int kCallTimeoutMs = 200;

constexpr const char* kLogin1 = "org.freedesktop.login1";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";

// Only plain socket addresses: an address of another transport can start programs
// (autolaunch, unixexec), which a sensor reading must never do.
bool socket_address(const std::string& address) {
    std::string_view rest = address;
    if (rest.empty()) return false;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (entry.substr(0, 5) != "unix:") return false;
    }
    return true;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string system_bus_address() {
    std::string address = env("DBUS_SYSTEM_BUS_ADDRESS");
    return address.empty() ? "unix:path=/var/run/dbus/system_bus_socket" : address;
}

// The session bus from the environment or the per-user socket; never an autolaunched one.
std::string session_bus_address() {
    std::string address = env("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) return address;
    const std::string runtime_dir = env("XDG_RUNTIME_DIR");
    if (runtime_dir.empty() || runtime_dir.front() != '/') return "";
    const std::string socket = runtime_dir + "/bus";
    if (access(socket.c_str(), F_OK) != 0) return "";
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string result = std::string("unix:path=") + escaped;
    g_free(escaped);
    return result;
}

// A bus connection of our own, opened when needed and dropped when it closes, so a bus that
// restarts is found again. A shared singleton connection would end the process when the
// bus goes away.
class Bus {
public:
    explicit Bus(std::string address) : address_(std::move(address)) {}
    ~Bus() { drop(); }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    bool reachable() { return connection() != nullptr; }

    // The reply (of the given type) or nullptr; the caller unrefs it.
    GVariant* call(const char* service, const char* path, const char* interface, const char* method,
                   GVariant* parameters, const char* reply_type) {
        GDBusConnection* c = connection();
        if (c == nullptr) {
            if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            c, service, path, interface, method, parameters, G_VARIANT_TYPE(reply_type),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
        g_clear_error(&error);
        return reply;
    }

private:
    GDBusConnection* connection() {
        if (connection_ != nullptr && g_dbus_connection_is_closed(connection_)) drop();
        if (connection_ != nullptr) return connection_;
        if (!socket_address(address_)) return nullptr;
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_clear_error(&error);
        return connection_;
    }

    void drop() {
        if (connection_ == nullptr) return;
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        connection_ = nullptr;
    }

    std::string address_;
    GDBusConnection* connection_ = nullptr;
};

std::optional<std::string> object_path_reply(GVariant* reply) {
    if (reply == nullptr) return std::nullopt;
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::optional<std::string> result;
    if (path != nullptr) result = path;
    g_variant_unref(reply);
    return result;
}

}  // namespace

struct SessionLock::Buses {
    Buses(std::string system_address, std::string session_address)
        : system(std::move(system_address)), session(std::move(session_address)) {}
    Bus system;
    Bus session;
};

bool plausible_session_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

SessionLock::SessionLock(SessionLockConfig config) : config_(std::move(config)) {
    if (!config_.login_session_id) config_.login_session_id = env("XDG_SESSION_ID");
    buses_ = std::make_unique<Buses>(
        config_.system_bus_address.empty() ? system_bus_address() : config_.system_bus_address,
        config_.session_bus_address.empty() ? session_bus_address() : config_.session_bus_address);
}

SessionLock::~SessionLock() = default;

bool SessionLock::not_present() {
    std::lock_guard lock(mutex_);
    // Desktops differ in which of the two they keep up to date, so either one saying
    // "away" is enough.
    if (login_session_away().value_or(false)) return true;
    return screen_saver_active().value_or(false);
}

std::string SessionLock::login_session_path() {
    if (!session_path_.empty()) return session_path_;
    std::optional<std::string> path;
    const std::string& id = *config_.login_session_id;
    if (plausible_session_id(id)) {
        path = object_path_reply(buses_->system.call(kLogin1, "/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "GetSession",
                                                     g_variant_new("(s)", id.c_str()), "(o)"));
    }
    if (!path) {
        path = object_path_reply(buses_->system.call(
            kLogin1, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "GetSessionByPID",
            g_variant_new("(u)", static_cast<guint32>(getpid())), "(o)"));
    }
    if (path) session_path_ = *path;
    return session_path_;
}

std::optional<bool> SessionLock::login_session_away() {
    if (!buses_->system.reachable()) return std::nullopt;
    const std::string path = login_session_path();
    if (path.empty()) return std::nullopt;
    GVariant* reply =
        buses_->system.call(kLogin1, path.c_str(), "org.freedesktop.DBus.Properties", "GetAll",
                            g_variant_new("(s)", "org.freedesktop.login1.Session"), "(a{sv})");
    if (reply == nullptr) {
        // The session may have ended or the manager restarted: look it up again next time.
        session_path_.clear();
        return std::nullopt;
    }
    GVariant* properties = g_variant_get_child_value(reply, 0);
    gboolean locked = FALSE;
    gboolean active = TRUE;
    g_variant_lookup(properties, "LockedHint", "b", &locked);
    g_variant_lookup(properties, "Active", "b", &active);
    g_variant_unref(properties);
    g_variant_unref(reply);
    return locked != FALSE || active == FALSE;
}

std::optional<bool> SessionLock::screen_saver_active() {
    GVariant* reply = buses_->session.call(kScreenSaver, "/org/freedesktop/ScreenSaver",
                                           kScreenSaver, "GetActive", nullptr, "(b)");
    if (reply == nullptr) return std::nullopt;
    gboolean active = FALSE;
    g_variant_get(reply, "(b)", &active);
    g_variant_unref(reply);
    return active != FALSE;
}

}  // namespace pluvo

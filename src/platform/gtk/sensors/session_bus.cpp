/*
 * Finds the system and session bus addresses and opens private GDBus connections to them,
 * accepting only unix: socket addresses. BusConnection keeps one address and opens its connection
 * lazily on the first call. It reopens the connection when GLib reports it closed. Each call is
 * synchronous, never auto-starts a service, and returns nullptr on any failure, with the error
 * discarded; the caller owns a returned reply.
 */
#include "platform/gtk/sensors/session_bus.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace pluvo {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

bool socket_address(const std::string& address) {
    std::string_view rest = address;
    if (rest.empty()) return false;
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // Every ';'-separated entry must be unix:. For example, "unix:path=/a;tcp:host=x" is
        // refused at its second entry.
        if (entry.substr(0, 5) != "unix:") return false;
    }
    return true;
}

std::string system_bus_address() {
    std::string address = env("DBUS_SYSTEM_BUS_ADDRESS");
    return address.empty() ? "unix:path=/var/run/dbus/system_bus_socket" : address;
}

std::string session_bus_address() {
    std::string address = env("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) return address;
    const std::string runtime_dir = env("XDG_RUNTIME_DIR");
    // An empty result means no session bus was found, and open_bus then refuses it because
    // socket_address rejects the empty string.
    if (runtime_dir.empty() || runtime_dir.front() != '/') return "";
    const std::string socket = runtime_dir + "/bus";
    if (access(socket.c_str(), F_OK) != 0) return "";
    // Escaping keeps characters such as ';' or ',' in the path from breaking the address syntax.
    gchar* escaped = g_dbus_address_escape_value(socket.c_str());
    std::string result = std::string("unix:path=") + escaped;
    g_free(escaped);
    return result;
}

GDBusConnection* open_bus(const std::string& address) {
    if (!socket_address(address)) return nullptr;
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_clear_error(&error);
    return connection;
}

BusConnection::BusConnection(std::string address, int timeout_ms)
    : address_(std::move(address)), timeout_ms_(timeout_ms) {}

BusConnection::~BusConnection() { drop(); }

GVariant* BusConnection::call(const char* service, const char* path, const char* interface,
                              const char* method, GVariant* parameters, const char* reply_type,
                              int timeout_ms) {
    GDBusConnection* c = connection();
    if (c == nullptr) {
        // A floating parameters value would normally be consumed by the call. Sinking and
        // unreffing it keeps it from leaking when no call is made.
        if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
        return nullptr;
    }
    GError* error = nullptr;
    // A timeout of zero or less falls back to the timeout_ms_ given at construction.
    GVariant* reply = g_dbus_connection_call_sync(c, service, path, interface, method, parameters,
                                                  G_VARIANT_TYPE(reply_type),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  timeout_ms > 0 ? timeout_ms : timeout_ms_,
                                                  nullptr, &error);
    g_clear_error(&error);
    return reply;
}

GDBusConnection* BusConnection::connection() {
    // A closed connection is dropped so the next line reopens it. A failed open leaves nullptr and
    // is tried again on the next call.
    if (connection_ != nullptr && g_dbus_connection_is_closed(connection_)) drop();
    if (connection_ == nullptr) connection_ = open_bus(address_);
    return connection_;
}

void BusConnection::drop() {
    if (connection_ == nullptr) return;
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    connection_ = nullptr;
}

}  // namespace pluvo

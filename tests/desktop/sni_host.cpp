// A StatusNotifierItem host for the desktop checks: owns the watcher's name on the session bus,
// accepts one item, prints the item's title, icon name and icon folder as they change
// ("Title=...", "IconName=...", "IconThemePath=..."), and with --activate asks the item for its
// secondary activation (a middle click) once it has registered.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Introspection data for the watcher that main registers at /StatusNotifierWatcher; main passes
// only interfaces[0] on, so this interface has to stay the first in the node. Method calls to it
// are answered by on_call and property reads by on_get, and on_call emits the
// StatusNotifierItemRegistered signal.
constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  </interface>
</node>)";

// State shared by main and every callback: its address is the user data of the object
// registration, the signal subscription and the activation timeout, so it has to live as long as
// the main loop, which it does in main's frame. An empty service means no item has registered yet,
// which on_get relies on.
struct Host {
    GDBusConnection* bus = nullptr;
    std::string service;  // the item's unique bus name
    std::string path;     // its object path
    bool activate = false;
};

// Reads one property of the registered item with a blocking Properties.Get that waits at most 2000
// ms. On no reply it prints nothing. Only a string value is printed, as "Name=value", and the
// flush lets a reader on a pipe see each line as it comes.
void print_property(Host& host, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(
        host.bus, host.service.c_str(), host.path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply == nullptr) return;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        std::printf("%s=%s\n", name, g_variant_get_string(value, nullptr));
        std::fflush(stdout);
    }
    g_variant_unref(value);
    g_variant_unref(reply);
}

// Prints in the fixed order Title, IconName, IconThemePath, skipping any that fails or is not a
// string.
void print_all(Host& host) {
    for (const char* name : {"Title", "IconName", "IconThemePath"}) print_property(host, name);
}

// Any signal of the item's interface at its path from its bus name re-reads all three properties,
// whatever the signal's name or arguments, so unchanged values can be printed again.
void on_item_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant*, gpointer data) {
    print_all(*static_cast<Host*>(data));
}

// Sent without waiting for an answer, so "activated" means the call went out, not that the item
// acted on it. Returning G_SOURCE_REMOVE makes the timeout fire only once.
gboolean activate(gpointer data) {
    auto* host = static_cast<Host*>(data);
    g_dbus_connection_call(host->bus, host->service.c_str(), host->path.c_str(),
                           "org.kde.StatusNotifierItem", "SecondaryActivate",
                           g_variant_new("(ii)", 0, 0), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
                           nullptr, nullptr, nullptr);
    std::printf("activated\n");
    std::fflush(stdout);
    return G_SOURCE_REMOVE;
}

// Registration takes the caller's unique bus name as the service; the argument is kept as the
// object path only when it starts with '/', so an item that passes a bus name gets
// "/StatusNotifierItem". A second registration overwrites both and adds a further subscription.
// Every other method, RegisterStatusNotifierHost included, gets an empty reply.
void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
             const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
             gpointer data) {
    auto* host = static_cast<Host*>(data);
    if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
        const gchar* given = nullptr;
        g_variant_get(parameters, "(&s)", &given);
        host->service = sender;
        host->path = given[0] == '/' ? given : "/StatusNotifierItem";
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // Service and path are joined with no separator, e.g. ":1.5" and "/StatusNotifierItem"
        // give ":1.5/StatusNotifierItem"; on_get lists the item in the same form.
        g_dbus_connection_emit_signal(
            bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
            "StatusNotifierItemRegistered",
            g_variant_new("(s)", (host->service + host->path).c_str()), nullptr);
        g_dbus_connection_signal_subscribe(bus, host->service.c_str(), "org.kde.StatusNotifierItem",
                                           nullptr, host->path.c_str(), nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_item_signal, host, nullptr);
        std::printf("registered %s%s\n", host->service.c_str(), host->path.c_str());
        std::fflush(stdout);
        print_all(*host);
        // The activation is sent 500 ms after registration.
        if (host->activate) g_timeout_add(500, activate, host);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The host is reported as registered and the protocol version as 0; any other property name falls
// through to the item list, which holds no entry before a registration and one after it.
GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                 GError**, gpointer data) {
    auto* host = static_cast<Host*>(data);
    if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(TRUE);
    if (std::strcmp(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    if (!host->service.empty())
        g_variant_builder_add(&items, "s", (host->service + host->path).c_str());
    return g_variant_builder_end(&items);
}

}  // namespace

// Only a first argument of exactly "--activate" turns activation on; other arguments are ignored.
// The watcher object is registered before the name is requested, so calls that arrive once the
// name is owned find it. Only a RequestName reply of 1 goes on; any other reply, or none within
// 2000 ms, exits with status 1 before "watching" is printed.
int main(int argc, char** argv) {
    Host host;
    host.activate = argc > 1 && std::strcmp(argv[1], "--activate") == 0;
    host.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (host.bus == nullptr) return 1;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
    g_dbus_connection_register_object(host.bus, "/StatusNotifierWatcher", node->interfaces[0],
                                      &vtable, &host, nullptr, nullptr);
    GVariant* owned = g_dbus_connection_call_sync(
        host.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (owned == nullptr) return 1;
    guint32 result = 0;
    g_variant_get(owned, "(u)", &result);
    g_variant_unref(owned);
    if (result != 1) return 1;
    std::printf("watching\n");
    std::fflush(stdout);
    // The loop is never quit, so main does not return from here and the loop object is never
    // freed.
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}

// The lock questions against a private message bus with fakes of the login manager and
// the desktop's screen saver.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/sensors/linux_sensors.h"
#include "support/processes.h"
#include "support/temp_dir.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pluvo {
namespace {

constexpr const char* kLogin1 = "org.freedesktop.login1";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
// The only session the fakes know: GetSession returns it for the id c7 alone, and GetSessionByPID
// for any pid.
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c7";

// Interfaces are registered by index, so their order here decides which object serves which: the
// manager, the session, the screen saver.
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="GetSession">
      <arg direction="in" type="s" name="session_id"/>
      <arg direction="out" type="o" name="object_path"/>
    </method>
    <method name="GetSessionByPID">
      <arg direction="in" type="u" name="pid"/>
      <arg direction="out" type="o" name="object_path"/>
    </method>
  </interface>
  <interface name="org.freedesktop.login1.Session">
    <property name="Id" type="s" access="read"/>
    <property name="LockedHint" type="b" access="read"/>
    <property name="Active" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.ScreenSaver">
    <method name="GetActive">
      <arg direction="out" type="b" name="active"/>
    </method>
  </interface>
</node>)";

// The services, answering on their own thread from the states the test sets.
class FakeDesktopServices {
public:
    // Atomic because the test thread sets these while the service thread reads them in on_call and
    // on_get.
    std::atomic<bool> locked_hint{false};
    std::atomic<bool> active{true};
    std::atomic<bool> screen_saver_active{false};
    // False makes GetSessionByPID answer with the NoSuchSession error.
    std::atomic<bool> found_by_pid{true};

    // Connects to the private bus as an ordinary client; if the introspection or the connection
    // fails it returns before any registration, leaving ok() false.
    explicit FakeDesktopServices(const std::string& address) {
        GError* error = nullptr;
        node_ = g_dbus_node_info_new_for_xml(kIntrospection, &error);
        g_clear_error(&error);
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_clear_error(&error);
        if (node_ == nullptr || connection_ == nullptr) return;

        // Calls are dispatched to the context that is the thread default at registration.
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        // context_ is the thread default only around the registrations; popping it afterwards
        // leaves the test thread's own default as it was.
        g_main_context_push_thread_default(context_);
        // Methods go to on_call and property reads to on_get; with no setter, property writes are
        // not served.
        static const GDBusInterfaceVTable vtable = {
            &FakeDesktopServices::on_call, &FakeDesktopServices::on_get, nullptr, {}};
        objects_.push_back(g_dbus_connection_register_object(connection_, "/org/freedesktop/login1",
                                                             node_->interfaces[0], &vtable, this,
                                                             nullptr, nullptr));
        objects_.push_back(g_dbus_connection_register_object(
            connection_, kSessionPath, node_->interfaces[1], &vtable, this, nullptr, nullptr));
        objects_.push_back(g_dbus_connection_register_object(
            connection_, "/org/freedesktop/ScreenSaver", node_->interfaces[2], &vtable, this,
            nullptr, nullptr));
        g_main_context_pop_thread_default(context_);
        // Started after the registrations; ok() then checks each id, since the thread runs even if
        // one failed.
        thread_ = std::thread([this] { g_main_loop_run(loop_); });
    }

    // Teardown order: stop and join the loop so no callback runs, then unregister, close the
    // connection, which drops any names it held, and only then free loop, context and node.
    ~FakeDesktopServices() {
        if (loop_ != nullptr) {
            // Quitting from here races with the loop not yet running; an idle source on its
            // own context quits it from inside.
            GSource* source = g_idle_source_new();
            g_source_set_callback(
                source,
                [](gpointer loop) -> gboolean {
                    g_main_loop_quit(static_cast<GMainLoop*>(loop));
                    return G_SOURCE_REMOVE;
                },
                loop_, nullptr);
            g_source_attach(source, context_);
            g_source_unref(source);
            thread_.join();
        }
        for (const guint id : objects_) {
            if (id != 0) g_dbus_connection_unregister_object(connection_, id);
        }
        if (connection_ != nullptr) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        if (loop_ != nullptr) g_main_loop_unref(loop_);
        if (context_ != nullptr) g_main_context_unref(context_);
        if (node_ != nullptr) g_dbus_node_info_unref(node_);
    }

    FakeDesktopServices(const FakeDesktopServices&) = delete;
    FakeDesktopServices& operator=(const FakeDesktopServices&) = delete;

    // True only if the loop thread was started and each registration returned a nonzero id.
    bool ok() const {
        if (thread_.get_id() == std::thread::id{}) return false;
        for (const guint id : objects_) {
            if (id == 0) return false;
        }
        return true;
    }

    // Takes or gives up a well-known name on the bus.
    bool own(const char* name, bool owned) {
        GError* error = nullptr;
        // Any reply counts as success; the code in the reply is not checked, so releasing a name
        // not held still returns true. Calls wait up to five seconds.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            owned ? "RequestName" : "ReleaseName",
            owned ? g_variant_new("(su)", name, 4u) : g_variant_new("(s)", name),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        g_clear_error(&error);
        if (reply == nullptr) return false;
        g_variant_unref(reply);
        return true;
    }

private:
    // Dispatches on the method name alone; each case that does not return falls through to the
    // NoSuchSession error, so GetSession with any id but c7, say c99, fails and leaves the sensors
    // to ask by pid.
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer self_pointer) {
        auto* self = static_cast<FakeDesktopServices*>(self_pointer);
        const std::string name = method;
        if (name == "GetSession") {
            const gchar* id = nullptr;
            // &s borrows the string from parameters without copying; it is used only while the
            // call lasts.
            g_variant_get(parameters, "(&s)", &id);
            if (std::string(id) == "c7") {
                g_dbus_method_invocation_return_value(invocation,
                                                      g_variant_new("(o)", kSessionPath));
                return;
            }
        } else if (name == "GetSessionByPID") {
            // The pid argument is ignored: the answer depends only on found_by_pid.
            if (self->found_by_pid.load()) {
                g_dbus_method_invocation_return_value(invocation,
                                                      g_variant_new("(o)", kSessionPath));
                return;
            }
        } else if (name == "GetActive") {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(b)", self->screen_saver_active.load()));
            return;
        }
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.login1.NoSuchSession", "no such session");
    }

    // LockedHint and Active come from the atomics; any other property, Id included, reads as c7.
    static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* property, GError**, gpointer self_pointer) {
        auto* self = static_cast<FakeDesktopServices*>(self_pointer);
        const std::string name = property;
        if (name == "LockedHint") return g_variant_new_boolean(self->locked_hint.load());
        if (name == "Active") return g_variant_new_boolean(self->active.load());
        return g_variant_new_string("c7");
    }

    GDBusNodeInfo* node_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::vector<guint> objects_;
    std::thread thread_;
};

// The bus and its directory are static, started once for the suite, while each test gets fresh
// services on it.
class SessionLockBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without dbus-daemon nothing is started, and SetUp skips each test before bus_ is used.
        if (!testing::program_installed("dbus-daemon")) return;
        dir_.emplace();
        bus_ = testing::start_private_bus(dir_->path().string() + "/bus");
    }
    static void TearDownTestSuite() {
        bus_.reset();
        dir_.reset();
    }

    void SetUp() override {
        if (!testing::program_installed("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(bus_.has_value()) << "dbus-daemon did not start";
        services_.emplace(bus_->first_line());
        ASSERT_TRUE(services_->ok());
    }
    // Destroying the services closes their connection, so names they own do not carry into the
    // next test.
    void TearDown() override { services_.reset(); }

    // Both "system" and "session" bus are the private one; no display.
    LinuxSensorsConfig config(std::optional<std::string> session_id) const {
        LinuxSensorsConfig c;
        c.x_display = ":65533";
        c.system_bus_address = bus_->first_line();
        c.session_bus_address = bus_->first_line();
        c.login_session_id = std::move(session_id);
        // The stand-ins are Python processes on a machine that may be busy: their answers are
        // waited for as long as a broken test takes, not a tick's share.
        c.bus_call_timeout_ms = 30000;
        return c;
    }

    static std::optional<testing::TempDir> dir_;
    static std::optional<testing::ServerProcess> bus_;
    std::optional<FakeDesktopServices> services_;
};

std::optional<testing::TempDir> SessionLockBus::dir_;
std::optional<testing::ServerProcess> SessionLockBus::bus_;

// Away holds when LockedHint is true, Active is false or the screen saver is on, as far as a
// service is on the bus to say so; an absent service reads as not away, which is why neither
// service there gives false despite the lock and inactive flags.
TEST_F(SessionLockBus, AwayWhenLockedInactiveOrScreenSaverOn) {
    struct Case {
        const char* name;
        bool login_manager;
        bool screen_saver;
        std::optional<std::string> session_id;
        bool by_pid;
        bool locked_hint;
        bool active;
        bool saver_active;
        bool away;
    };
    // Columns: name, whether the login manager and the screen saver own their names, session id,
    // whether lookup by pid succeeds, LockedHint, Active, screen saver active, expected away. For
    // c99 GetSession fails, so the pid lookup decides: found gives the session's lock, not found
    // gives false.
    const std::vector<Case> cases = {
        {"unlocked, in front", true, true, "c7", true, false, true, false, false},
        {"locked", true, true, "c7", true, true, true, false, true},
        {"switched to another user", true, true, "c7", true, false, false, false, true},
        {"screen saver running", true, true, "c7", true, false, true, true, true},
        {"only the screen saver knows", false, true, "c7", true, false, true, true, true},
        {"only the login manager knows", true, false, "c7", true, true, true, false, true},
        {"neither service there", false, false, "c7", true, true, false, true, false},
        {"unknown session id, found by pid", true, false, "c99", true, true, true, false, true},
        {"no session id, found by pid", true, false, "", true, true, true, false, true},
        {"odd session id is not sent", true, false, "c7/../x", true, true, true, false, true},
        {"session not found at all", true, false, "c99", false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Names are taken or released for each case, so one case's owners never linger into the
        // next.
        ASSERT_TRUE(services_->own(kLogin1, c.login_manager));
        ASSERT_TRUE(services_->own(kScreenSaver, c.screen_saver));
        services_->found_by_pid = c.by_pid;
        services_->locked_hint = c.locked_hint;
        services_->active = c.active;
        services_->screen_saver_active = c.saver_active;

        LinuxSensors sensors(config(c.session_id));
        EXPECT_EQ(sensors.session_locked(), c.away);
        // Presence follows the lock: not_present when away, normal otherwise, as no X display is
        // reachable here.
        EXPECT_EQ(sensors.presence(), c.away ? Presence::not_present : Presence::normal);
    }
}

// Nothing is cached between readings: a changed LockedHint shows at once, and while the manager's
// name is released the lock reads as false even with LockedHint set.
TEST_F(SessionLockBus, EachReadingAsksAgain) {
    ASSERT_TRUE(services_->own(kLogin1, true));
    LinuxSensors sensors(config("c7"));
    EXPECT_FALSE(sensors.session_locked());
    services_->locked_hint = true;
    EXPECT_TRUE(sensors.session_locked());
    services_->locked_hint = false;
    EXPECT_FALSE(sensors.session_locked());

    // The manager goes away and comes back.
    ASSERT_TRUE(services_->own(kLogin1, false));
    services_->locked_hint = true;
    EXPECT_FALSE(sensors.session_locked());
    ASSERT_TRUE(services_->own(kLogin1, true));
    EXPECT_TRUE(sensors.session_locked());
}

// Addresses of the unixexec and autolaunch kinds make a D-Bus client start a program; touch would
// create the marker file, so its absence shows neither address was used, and the lock reads as
// false without a bus.
TEST_F(SessionLockBus, AnAddressThatWouldStartAProgramIsNotUsed) {
    testing::TempDir dir;
    const std::string marker = dir.path().string() + "/ran";
    LinuxSensorsConfig c = config("c7");
    c.system_bus_address = "unixexec:path=/usr/bin/touch,argv0=touch,argv1=" + marker;
    c.session_bus_address = "autolaunch:;unixexec:path=/usr/bin/touch,argv0=touch,argv1=" + marker;
    LinuxSensors sensors(c);
    EXPECT_FALSE(sensors.session_locked());
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

// The lock and a full-screen window at the same time: the user is away, and a full-screen
// mark is not given.
TEST_F(SessionLockBus, LockWinsOverFullScreen) {
    if (!testing::program_installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    // -displayfd makes Xvfb write its display number to the given fd, which first_line returns;
    // -nolisten tcp keeps it to local connections.
    std::optional<testing::ServerProcess> x = testing::ServerProcess::start(
        {"Xvfb", "-displayfd", "{fd}", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(x.has_value());
    const std::string name = ":" + x->first_line();
    Display* display = XOpenDisplay(name.c_str());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    // With no window manager running, the window is marked full screen and made the active window
    // by setting the EWMH properties by hand; it is never mapped.
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 100, 100, 0, 0, 0);
    const long fullscreen =
        static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
    // Format 32 property data is passed to Xlib as an array of long, hence the long copies of the
    // atom and the window.
    const long active = static_cast<long>(window);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&fullscreen), 1);
    XChangeProperty(display, root, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&active), 1);
    // XSync makes sure the server holds both properties before the sensors open their own
    // connection.
    XSync(display, False);

    ASSERT_TRUE(services_->own(kLogin1, true));
    LinuxSensorsConfig c = config("c7");
    c.x_display = name;
    {
        LinuxSensors sensors(c);
        EXPECT_EQ(sensors.presence(), Presence::busy);
        // The same sensors ask again after LockedHint flips, with nothing else changed.
        services_->locked_hint = true;
        EXPECT_EQ(sensors.presence(), Presence::not_present);
    }
    XCloseDisplay(display);
}

}  // namespace
}  // namespace pluvo

// Idle time in a Wayland session, from stand-ins for GNOME's idle monitor and the freedesktop
// screen saver on a private message bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/sensors/linux_sensors.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

// Python is run from this fixed path rather than found on PATH.
constexpr const char* kPython = "/usr/bin/python3";

std::string fake_services_script() {
    const char* source = std::getenv("PLUVO_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/desktop/fake_desktop_services.py";
}

// run_program gives nullopt when Python could not run, and that compares unequal to 0, so a
// missing interpreter also reads as not runnable.
bool fake_services_runnable() {
    return testing::program_installed("dbus-daemon") &&
           testing::run_program({kPython, "-c", "import dbus, dbus.service, gi"}) == 0;
}

class CompositorIdleTime : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fake_services_runnable()) GTEST_SKIP() << "dbus-daemon or python3-dbus/python3-gi is missing";
        // The bus listens on a socket inside the test's temporary directory, and --print-address
        // writes its address to the pipe, so first_line() is the address every client here
        // connects to.
        bus_ = testing::ServerProcess::start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                              "--address=unix:path=" + dir_.path().string() + "/bus", "--print-address={fd}"});
        ASSERT_TRUE(bus_.has_value()) << "dbus-daemon did not start";
    }

    // The stand-ins with the given scripts ("" leaves the service out).
    void offer(const std::string& mutter, const std::string& screen_saver) {
        std::vector<std::string> args{kPython, fake_services_script(), "--address", bus_->first_line(),
                                      "--ready-fd", "{fd}"};
        if (!mutter.empty()) args.insert(args.end(), {"--mutter-idle", mutter});
        if (!screen_saver.empty()) args.insert(args.end(), {"--screensaver-idle", screen_saver});
        services_.reset();
        services_ = testing::ServerProcess::start(args);
        ASSERT_TRUE(services_.has_value()) << "the stand-in services did not start";
    }

    LinuxSensorsConfig config(bool wayland) const {
        LinuxSensorsConfig c;
        c.x_display = ":65533";  // no X server: read from there, idle time is 0
        // Both the system and the session bus point at the private bus; only the wayland flag
        // differs between cases.
        c.system_bus_address = bus_->first_line();
        c.session_bus_address = bus_->first_line();
        c.login_session_id = "";
        c.wayland_session = wayland;
        return c;
    }

    testing::TempDir dir_;
    std::optional<testing::ServerProcess> bus_;
    std::optional<testing::ServerProcess> services_;
};

// Each script lists idle values in milliseconds, answered one per query. The first answer goes to
// the pick and the rest to readings; the GNOME case's third reading shows the last value repeating
// once the list runs out. With both services offered GNOME's monitor wins, and with neither, or in
// an X11 session, the X server is used, which reads 0 here.
TEST_F(CompositorIdleTime, TheCompositorThatAnswersIsPickedOnceAndAskedEachReading) {
    struct Case {
        const char* name;
        bool wayland;
        std::string mutter;
        std::string screen_saver;
        IdleService picked;
        std::vector<uint64_t> readings;
    };
    const std::vector<Case> cases = {
        // The first answer of each script goes to the pick.
        {"GNOME", true, "1,1500,310000", "", IdleService::mutter_idle_monitor, {1500, 310000, 310000}},
        {"KDE and others", true, "", "1,2500,125000", IdleService::screen_saver, {2500, 125000}},
        {"both: GNOME's first", true, "700", "9000", IdleService::mutter_idle_monitor, {700}},
        {"none answers: the X server", true, "", "", IdleService::x_server, {0}},
        {"an X11 session never asks the compositor", false, "1500", "2500", IdleService::x_server, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.mutter, c.screen_saver);
        // The service is picked while LinuxSensors is built, since idle_service() is checked
        // before any reading.
        LinuxSensors sensors(config(c.wayland));
        EXPECT_EQ(sensors.idle_service(), c.picked);
        std::vector<uint64_t> read;
        // One reading per expected value, compared as a whole sequence.
        for (std::size_t i = 0; i < c.readings.size(); ++i) read.push_back(sensors.idle_millis());
        EXPECT_EQ(read, c.readings);
    }
}

TEST_F(CompositorIdleTime, AServiceThatGoesAwayReadsAsNotIdle) {
    offer("400000", "");
    LinuxSensors sensors(config(true));
    ASSERT_EQ(sensors.idle_service(), IdleService::mutter_idle_monitor);
    EXPECT_EQ(sensors.idle_millis(), 400000u);
    services_.reset();
    // Picked once: the X server is not asked instead, and the harmless value stands.
    EXPECT_EQ(sensors.idle_millis(), 0u);
}

}  // namespace
}  // namespace pluvo

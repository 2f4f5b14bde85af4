// Idle time in a Wayland session, from stand-ins for GNOME's idle monitor and the freedesktop
// screen saver on a private message bus, and for a compositor's ext-idle-notify-v1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/sensors/fake_compositor.h"
#include "platform/gtk/sensors/linux_sensors.h"
#include "platform/gtk/sensors/wayland_idle.h"
#include "platform/sim/sim_clock.h"
#include "support/processes.h"
#include "support/temp_dir.h"

namespace pluvo {
namespace {

constexpr const char* kPython = "/usr/bin/python3";
constexpr int kStandInAnswerMs = 30000;

std::string fake_services_script() {
    const char* source = std::getenv("PLUVO_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/desktop/fake_desktop_services.py";
}

bool fake_services_runnable() {
    return testing::program_installed("dbus-daemon") &&
           testing::run_program({kPython, "-c", "import dbus, dbus.service, gi"}) == 0;
}

class CompositorIdleTime : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fake_services_runnable()) GTEST_SKIP() << "dbus-daemon or python3-dbus/python3-gi is missing";
        bus_ = testing::start_private_bus(dir_.path().string() + "/bus");
        ASSERT_TRUE(bus_.has_value()) << "dbus-daemon did not start";
    }

    // The stand-ins with the given scripts ("" leaves the service out); slow_start: each
    // answers its first question that many seconds late.
    void offer(const std::string& mutter, const std::string& screen_saver, double slow_start = 0) {
        std::vector<std::string> args{kPython, fake_services_script(), "--address", bus_->first_line(),
                                      "--ready-fd", "{fd}"};
        if (!mutter.empty()) args.insert(args.end(), {"--mutter-idle", mutter});
        if (!screen_saver.empty()) args.insert(args.end(), {"--screensaver-idle", screen_saver});
        if (slow_start > 0) args.insert(args.end(), {"--slow-start", std::to_string(slow_start)});
        services_.reset();
        services_ = testing::ServerProcess::start(args);
        ASSERT_TRUE(services_.has_value()) << "the stand-in services did not start";
    }

    // A compositor offering ext-idle-notify-v1 where the sensors look for one.
    void offer_idle_notify(bool offered) {
        compositor_.reset();
        std::filesystem::remove(compositor_socket());
        if (!offered) return;
        compositor_ = std::make_unique<testing::FakeIdleCompositor>(compositor_socket());
        ASSERT_TRUE(compositor_->ok()) << "the stand-in compositor did not start";
    }
    std::string compositor_socket() const { return dir_.path().string() + "/wayland-test"; }

    LinuxSensorsConfig config(bool wayland) const {
        LinuxSensorsConfig c;
        c.wayland_display = compositor_socket();
        c.x_display = ":65533";  // no X server: read from there, idle time is 0
        c.system_bus_address = bus_->first_line();
        c.session_bus_address = bus_->first_line();
        c.login_session_id = "";
        c.wayland_session = wayland;
        // The stand-ins are Python processes on a machine that may be busy: their answers are
        // waited for as long as a broken test takes, not a tick's share.
        c.bus_call_timeout_ms = kStandInAnswerMs;
        return c;
    }

    testing::TempDir dir_;
    std::optional<testing::ServerProcess> bus_;
    std::optional<testing::ServerProcess> services_;
    std::unique_ptr<testing::FakeIdleCompositor> compositor_;
};

// Waits (with a ceiling that only a broken test reaches) until `done` holds: the compositor's
// notices reach the sensors on a thread of their own.
bool eventually(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST_F(CompositorIdleTime, TheCompositorThatAnswersIsPickedOnceAndAskedEachReading) {
    struct Case {
        const char* name;
        bool wayland;
        std::string mutter;
        std::string screen_saver;
        bool idle_notify;
        IdleService picked;
        std::vector<uint64_t> readings;
        double slow_start = 0;
    };
    const std::vector<Case> cases = {
        // The first answer of each script goes to the pick.
        {"GNOME", true, "1,1500,310000", "", false, IdleService::mutter_idle_monitor, {1500, 310000, 310000}},
        {"a screen saver that answers", true, "", "1,2500,125000", false, IdleService::screen_saver, {2500, 125000}},
        {"both: GNOME's first", true, "700", "9000", true, IdleService::mutter_idle_monitor, {700}},
        {"the bus before the Wayland protocol", true, "", "9000", true, IdleService::screen_saver, {9000}},
        // KDE Plasma and wlroots desktops; no notice yet: input came within the notice's time.
        {"the Wayland protocol alone", true, "", "", true, IdleService::idle_notify, {0, 0}},
        // At sign-in the compositor is busy: its first answer may come late.
        {"a busy compositor at start", true, "1,1500", "", true, IdleService::mutter_idle_monitor, {1500}, 0.5},
        {"none answers: the X server", true, "", "", false, IdleService::x_server, {0}},
        {"an X11 session never asks the compositor", false, "1500", "2500", true, IdleService::x_server, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.mutter, c.screen_saver, c.slow_start);
        offer_idle_notify(c.idle_notify);
        LinuxSensors sensors(config(c.wayland));
        EXPECT_EQ(sensors.idle_service(), c.picked);
        // Where nothing tells idle time (no X server either here), the program says so.
        EXPECT_EQ(sensors.idle_time_known(), c.picked != IdleService::x_server);
        std::vector<uint64_t> read;
        for (std::size_t i = 0; i < c.readings.size(); ++i) read.push_back(sensors.idle_millis());
        EXPECT_EQ(read, c.readings);
    }
}

// The program waits 200 ms for a reading, so that a hung service costs a tick little. The pick at
// start has a bound of its own: a compositor busy with a starting session, answering after a
// second, is still the one picked, or pauses would go unseen all day.
TEST_F(CompositorIdleTime, ThePickWaitsForACompositorSlowerThanAReadingsWait) {
    offer("1,1500", "", 1.0);
    LinuxSensorsConfig c = config(true);
    c.bus_call_timeout_ms = 200;
    LinuxSensors sensors(c);
    EXPECT_EQ(sensors.idle_service(), IdleService::mutter_idle_monitor);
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

namespace pluvo {
namespace {

// The compositor's notices on virtual time: idle since the notice's time before `idled`, and
// input now at `resumed`.
TEST(WaylandIdleNotices, IdleTimeGrowsFromTheNoticeAndEndsWithInput) {
    testing::TempDir dir;
    const std::string socket = dir.path().string() + "/wayland-test";
    auto compositor = std::make_unique<testing::FakeIdleCompositor>(socket);
    ASSERT_TRUE(compositor->ok());
    sim::SimClock clock(1'750'000'000);
    auto idle = WaylandIdle::connect(socket, &clock, std::chrono::milliseconds(1000));
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(compositor->timeouts(), (std::vector<uint32_t>{1000}));
    EXPECT_EQ(idle->idle_millis(), std::optional<uint64_t>(0));

    compositor->idle();
    ASSERT_TRUE(eventually([&] { return idle->idle_millis() != std::optional<uint64_t>(0); }));
    EXPECT_EQ(idle->idle_millis(), std::optional<uint64_t>(1000));
    clock.advance(std::chrono::seconds(299));
    EXPECT_EQ(idle->idle_millis(), std::optional<uint64_t>(300000)) << "idle time grows while nothing is typed";

    compositor->resume();
    ASSERT_TRUE(eventually([&] { return idle->idle_millis() == std::optional<uint64_t>(0); }));
    clock.advance(std::chrono::seconds(5));
    compositor->idle();
    ASSERT_TRUE(eventually([&] { return idle->idle_millis() != std::optional<uint64_t>(0); }));
    EXPECT_EQ(idle->idle_millis(), std::optional<uint64_t>(1000)) << "counted from the last input, not the first";

    // A compositor that goes away tells nothing more.
    compositor.reset();
    ASSERT_TRUE(eventually([&] { return !idle->idle_millis().has_value(); }));
}

TEST(WaylandIdleNotices, NoCompositorIsNoSource) {
    testing::TempDir dir;
    EXPECT_EQ(WaylandIdle::connect(dir.path().string() + "/nobody-listens"), nullptr);
}

}  // namespace
}  // namespace pluvo

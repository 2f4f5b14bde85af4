/*
 * These tests check how take_readings, store_readings and detect_packaged turn the simulated
 * sensor backend into a Readings value. take_readings takes the backend, a flag that turns
 * call-device queries on and the pauseInFullscreen setting, and maps presence, idle time and
 * device use onto locked, fullscreen, idleSecs and inCall. store_readings queries the sensors with
 * the state lock released, stores the result in the app state, and hands back a StateGuard that
 * still holds the lock. A null backend yields default Readings and reports not packaged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/readings.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

// locked follows only Presence::not_present; fullscreen follows only Presence::busy, and only
// while pause_full is set.
TEST(Readings, ReadingsFollowPresenceAndTheTwoPauseSettings) {
    struct Case {
        const char* what;
        Presence presence;
        bool pause_full;
        bool locked, fullscreen;
    };
    const std::vector<Case> cases = {
        {"normal", Presence::normal, true, false, false},
        {"a locked screen is never full screen", Presence::not_present, true, true, false},
        {"busy with pauseInFullscreen", Presence::busy, true, false, true},
        {"busy without pauseInFullscreen", Presence::busy, false, false, false},
    };
    for (const auto& c : cases) {
        sim::SimSensors sensors;
        sensors.set_presence(c.presence);
        // The second argument turns call-device queries on; the third is the case's
        // pauseInFullscreen.
        const Readings s = take_readings(&sensors, true, c.pause_full);
        EXPECT_EQ(s.locked, c.locked) << c.what;
        EXPECT_EQ(s.fullscreen, c.fullscreen) << c.what;
    }
}

TEST(Readings, IdleIsWholeSecondsOfTheLastInput) {
    sim::SimClock clock(1'750'000'000);
    sim::SimSensors sensors(&clock);
    sensors.set_last_input(0);
    // Idle time truncates to whole seconds: 2999 ms after the last input reads 2, and one more
    // millisecond reads 3.
    clock.advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(take_readings(&sensors, false, false).idleSecs, 2u);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(take_readings(&sensors, false, false).idleSecs, 3u);
}

TEST(Readings, CallDevicesAreAskedOnlyWhenNeeded) {
    sim::SimSensors sensors;
    sensors.set_device_in_use("webcam", true);
    // With calls off, inCall stays false even with the webcam in use, and no device is read.
    EXPECT_FALSE(take_readings(&sensors, false, true).inCall);
    EXPECT_EQ(sensors.call_reads("microphone") + sensors.call_reads("webcam"), 0)
        << "calls off: no device query";

    EXPECT_TRUE(take_readings(&sensors, true, true).inCall);
    // The microphone is free, so the webcam is read next, and each device is read exactly once.
    EXPECT_EQ(sensors.call_reads("microphone"), 1);
    EXPECT_EQ(sensors.call_reads("webcam"), 1);

    sensors.set_device_in_use("microphone", true);
    EXPECT_TRUE(take_readings(&sensors, true, true).inCall);
    // The microphone is now in use, so inCall is settled without reading the webcam again.
    EXPECT_EQ(sensors.call_reads("webcam"), 1)
        << "the webcam is asked only when the microphone is free";
}

TEST(Readings, NoBackendReadsAsHarmless) {
    EXPECT_EQ(take_readings(nullptr, true, true), Readings{});
    EXPECT_FALSE(detect_packaged(nullptr));
}

TEST(Readings, ReadSensorsStoresAndKeepsTheLock) {
    testing::SimApp sim;
    // With pauseInFullscreen off, busy presence does not become fullscreen.
    sim.store().settings.pauseInFullscreen = false;
    sim.sensors.set_presence(Presence::busy);
    sim.sensors.set_device_in_use("microphone", true);
    sim.sensors.set_idle_secs(42);
    StateGuard guard = store_readings(*sim.app);
    // The guard comes back locked, so the caller can act on the stored readings without another
    // thread changing them.
    EXPECT_TRUE(guard.owns_lock());
    EXPECT_EQ(sim.state().readings,
              (Readings{.idleSecs = 42, .fullscreen = false, .inCall = true, .locked = false}));
}

// The sensors are queried with the state lock released, so a slow desktop query never holds
// up a command; the lock is taken again only to store the result.
TEST(Readings, QueriedWithoutTheStateLock) {
    testing::SimApp sim;
    bool lock_free_during_query = false;
    sim.sensors.set_script([&](int64_t) {
        // try_to_lock succeeds only if nobody holds the state mutex during the query. The probe
        // unlocks when the lambda returns, so store_readings can still take the lock afterwards.
        std::unique_lock probe(sim.app->state_mutex, std::try_to_lock);
        lock_free_during_query = probe.owns_lock();
        return sim::SimSensors::Reading{};
    });
    StateGuard guard = store_readings(*sim.app);
    EXPECT_TRUE(lock_free_during_query);
}

TEST(Readings, PackagedIsAskedOnceAndPublished) {
    testing::SimApp sim;
    sim.sensors.set_packaged(true);
    sim.app->packaged = detect_packaged(&sim.sensors);
    EXPECT_TRUE(sim.app->packaged);
    // packaged_reads counts backend queries: one detect_packaged call makes one query, and the
    // test itself stores the result in app->packaged.
    EXPECT_EQ(sim.sensors.packaged_reads(), 1);
}

}  // namespace
}  // namespace pluvo

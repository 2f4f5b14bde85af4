/*
 * Turns the platform's sensor answers into a Readings record and stores it in the app state.
 * store_readings copies the two pause settings under the state lock, releases it while the sensors
 * answer, then takes it again, writes the readings and hands the held lock back to its caller.
 */
#include "engine/readings.h"

#include "platform/sensors.h"

namespace pluvo {

Readings take_readings(Sensors* sensors, bool pauseInCalls, bool pauseInFullscreen) {
    Readings out;
    if (sensors == nullptr) return out;
    const Presence presence = sensors->presence();
    out.locked = presence == Presence::not_present;
    const bool busy = presence == Presence::busy;
    // Whole seconds, truncated: 1999 ms reads as 1.
    out.idleSecs = sensors->idle_millis() / 1000;
    if (pauseInCalls) {
        out.inCall = sensors->detect_call("microphone") || sensors->detect_call("webcam");
    }
    // A busy presence counts as fullscreen only while the fullscreen pause setting is on;
    // otherwise fullscreen stays false.
    out.fullscreen = busy && pauseInFullscreen;
    return out;
}

// The analysis follows the returned guard into the caller, not the hand-over itself.
StateGuard store_readings(App& app) PLUVO_NO_THREAD_SAFETY_ANALYSIS {
    bool calls = false;
    bool fullscreen = false;
    {
        StateGuard guard = lock_state(app);
        calls = app.state.store.settings.pauseInCalls;
        fullscreen = app.state.store.settings.pauseInFullscreen;
    }
    const Readings readings = take_readings(app.platform.sensors, calls, fullscreen);
    StateGuard guard = lock_state(app);
    app.state.readings = readings;
    return guard;
}

bool detect_packaged(Sensors* sensors) {
    return sensors != nullptr && sensors->packaged();
}

bool detect_installed_by_package_manager(Sensors* sensors) {
    return sensors != nullptr && sensors->installed_by_package_manager();
}

}  // namespace pluvo

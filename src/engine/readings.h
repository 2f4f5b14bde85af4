#pragma once

// Three names, one idea each: `Sensors` (platform/sensors.h) is what a backend implements to
// answer about the desktop, `Readings` (engine/app_state.h) is one record of its answers as
// AppState keeps it, and this file is the engine's step from the one to the other.

#include "engine/app_state.h"

namespace pluvo {

class Sensors;

// Asks the desktop about the user's situation. Runs without the state lock. A missing
// backend, like every failed query, reads as the harmless value: present, idle 0, no call.
// The call devices are asked only while calls pause reminders, and the webcam only when
// the microphone is free.
Readings take_readings(Sensors* sensors, bool pauseInCalls, bool pauseInFullscreen);

// The engine's readings step: copies the two pause settings under the state lock, queries the
// desktop with the lock released, then stores the readings. Returns holding the state lock,
// because the rest of the tick runs under it.
StateGuard store_readings(App& app) PLUVO_ACQUIRE(app.state_mutex);

// Whether the program runs as an installed package. Asks the backend; setup calls it once and
// keeps the answer in App::packaged, which is what everyone else reads.
bool detect_packaged(Sensors* sensors);
// Whether the system's package manager installed the program and so brings its updates.
bool detect_installed_by_package_manager(Sensors* sensors);

}  // namespace pluvo

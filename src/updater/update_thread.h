#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/app_state.h"
#include "model/result.h"
#include "updater/updater.h"

namespace pluvo {

class Clock;
class Shell;
struct AppConfig;

// The update thread is a thin loop around the steps below, so tests drive it on a
// simulated clock with a transport of their own.

inline constexpr Duration kFirstCheckDelay = std::chrono::seconds(60);
inline constexpr Duration kCheckInterval = std::chrono::seconds(21600);
inline constexpr Duration kAwayRetest = std::chrono::seconds(20);

// Whether an update may be installed now: the session is locked, or the user has been idle
// for a minute with no full-screen program and no call (the engine stores those two only
// while the matching pause settings are on).
bool user_is_away(const Readings& readings);

// What one run of the update job needs: where the App is found (its readings say when the
// user is away), the clock and the settings each cycle builds its updater from.
struct UpdateJob {
    const AppHandle* apps = nullptr;
    Clock* clock = nullptr;
    UpdaterSettings settings;
};

// Returns once the user is away, testing at once and then every 20 s against the readings
// the engine last stored (none before the App is registered). Holds the state lock only to
// copy them.
void wait_until_away(const AppHandle& apps, Clock& clock);

// One update: build, check, download, verify, wait for the user to be away, install.
// Success also when there is no newer release.
Result<Nothing> update_future(UpdateJob& job);

// The thread's loop: 60 s, then a job every 21600 s after the previous one ended; a failed
// job writes "update: {}" to standard error. Runs forever unless `cycles` limits the jobs.
void run_updater(UpdateJob& job, std::optional<uint64_t> cycles = std::nullopt);

// The body of "pluvo-update": removes the leftovers of an install that was cut short, then
// run_updater, forever.
void update_thread_main(UpdateJob& job);

// Starts "pluvo-update" on the platform's threads; the error text when it cannot start.
// An empty restart in the settings becomes the shell's restart_app. `apps` outlives the thread.
std::optional<std::string> start_update_thread(const AppHandle& apps, const Platform& platform,
                                               UpdaterSettings settings);

// The settings this program was built with: the configured endpoint and key, its version,
// libcurl with the system's trusted authorities, and the running executable as the program.
UpdaterSettings updater_settings(const AppConfig& config);

}  // namespace pluvo

/*
 * Runs the background updater. start_update_thread checks the platform's backends, fills in a
 * default restart and spawns a thread. That thread first clears the leftovers of an install that
 * was cut short, then loops run_updater. Each cycle calls update_future, which builds, checks,
 * downloads and verifies, and only then blocks in wait_until_away until the engine's readings say
 * the user is away, before it installs. The thread lambda owns the UpdateJob through a shared_ptr;
 * the job only points at the AppHandle and the Clock.
 */
#include "updater/update_thread.h"

#include <cstdio>

#include "config/app_config.h"
#include "model/log_line.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "platform/threads.h"
#include "updater/curl_transport.h"
#include "updater/install.h"

namespace pluvo {

// A locked session is enough by itself. Otherwise all three conditions must hold: 90 s idle during
// a call is not away, and 59 s idle is not away either.
bool user_is_away(const Readings& s) { return s.locked || (s.idleSecs >= 60 && !s.fullscreen && !s.inCall); }

void wait_until_away(const AppHandle& apps, Clock& clock) {
    for (;;) {
        if (std::shared_ptr<App> app = apps.get()) {
            StateGuard guard = lock_state(*app);
            const Readings readings = app->state.readings;
            // The lock is released before the test and before the 20 s sleep, so the engine is
            // never kept waiting for the whole retest interval.
            guard.unlock();
            if (user_is_away(readings)) return;
        }
        clock.sleep(kAwayRetest);
    }
}

Result<Nothing> update_future(UpdateJob& job) {
    auto updater = build_updater(job.settings);
    if (!updater) return make_error(updater.error());
    auto release = check_for_update(*updater);
    if (!release) return make_error(release.error());
    // An empty optional means there is no newer release. That counts as success, and nothing is
    // downloaded.
    if (!*release) return Nothing{};
    auto bytes = download_update(*updater, **release);
    if (!bytes) return make_error(bytes.error());
    if (auto verified = verify_signature(*updater, **release, *bytes); !verified) return verified;
    // The wait comes after download and verification, so the checked package is already in memory
    // when the user steps away. The wait has no time limit.
    wait_until_away(*job.apps, *job.clock);
    return install_update(*updater, **release, *bytes);
}

void run_updater(UpdateJob& job, std::optional<uint64_t> cycles) {
    job.clock->sleep(kFirstCheckDelay);
    // With cycles empty the condition is always true. With cycles = 2, exactly two jobs run, each
    // followed by a full kCheckInterval sleep.
    for (uint64_t n = 0; !cycles || n < *cycles; ++n) {
        if (auto result = update_future(job); !result) {
            // One line whatever the error text quotes (the server's addresses and answers).
            eprint_line("update: " + result.error());
        }
        job.clock->sleep(kCheckInterval);
    }
}

void update_thread_main(UpdateJob& job) {
    // What an install cut short (the program ended while writing it) left beside the program.
    if (auto program = program_file(job.settings)) (void)remove_update_debris(*program);
    // The removal's result is discarded, and a failing program_file skips the cleanup; the loop
    // starts either way.
    run_updater(job);
}

std::optional<std::string> start_update_thread(const AppHandle& apps, const Platform& platform,
                                               UpdaterSettings settings) {
    // The threads backend spawns the thread, the clock drives the job's sleeps, and the shell
    // supplies the default restart.
    if (platform.threads == nullptr || platform.clock == nullptr || platform.shell == nullptr) {
        return std::string("failed to spawn thread pluvo-update: no thread backend");
    }
    Shell* shell = platform.shell;
    // The lambda keeps only the raw Shell pointer, so the platform's shell must still exist
    // whenever an install calls restart.
    if (!settings.restart) settings.restart = [shell] { shell->restart_app(); };
    auto job = std::make_shared<UpdateJob>(UpdateJob{&apps, platform.clock, std::move(settings)});
    return platform.threads->spawn_thread("pluvo-update", 0, [job] { update_thread_main(*job); });
}

UpdaterSettings updater_settings(const AppConfig& config) {
    UpdaterSettings s;
    s.endpoint = std::string(config.updater.endpoint);
    s.publicKey = std::string(config.updater.publicKey);
    s.requireSignedVersionMatch = config.updater.requireSignedVersionMatch;
    s.currentVersion = std::string(config.version);
    s.transport = std::make_shared<CurlTransport>();
    return s;
}

}  // namespace pluvo

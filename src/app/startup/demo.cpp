/*
 * Prepares and plays the scripted demonstrations chosen by PLUVO_DEMO. While setup holds the state
 * lock, prepare_demo adjusts the settings and seeds sample drinks. start_demo_thread then runs
 * run_demo on its own thread, which waits, republishes the state and drives the windows or the pet
 * according to the chosen value.
 */
#include "app/startup/demo.h"

#include <array>

#include "engine/commit.h"
#include "engine/time_math.h"
#include "model/json_writer.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace pluvo {

namespace {

struct SampleDrink {
    int64_t secondsAgo;
    uint32_t ml;
    DrinkKind kind;
};

// Oldest first, so the entries are appended in time order.
constexpr std::array<SampleDrink, 3> kSampleDrinks{{
    {14400, 250, DrinkKind::water},
    {8400, 250, DrinkKind::tea},
    {5400, 150, DrinkKind::water},
}};

void sleep_for(App& app, Duration d) {
    app.platform.clock->sleep(d);
}

}  // namespace

void seed_demo_day(Day& day, int64_t now) {
    for (const SampleDrink& d : kSampleDrinks)
        day.entries.push_back(Entry{sat_sub(now, d.secondsAgo), d.ml, d.kind});
}

void prepare_demo(AppState& state, const std::string& value, int64_t now) {
    Settings& settings = state.store.settings;
    const bool onboarding = value == "onboarding";
    // Any value other than onboarding marks the welcome flow done, so the demo starts on the
    // normal windows.
    settings.onboarded = !onboarding;
    if (value == "side") {
        settings.showPet = false;
        settings.petPeek = true;
    }
    // A day that already has drinks is left as it is, so the samples never mix with real entries.
    if (!onboarding && state.store.day.entries.empty()) seed_demo_day(state.store.day, now);
}

std::optional<std::string> start_demo_thread(std::shared_ptr<App> app, std::string value) {
    if (!app) return std::string("failed to spawn thread: no App");
    Threads* threads = app->platform.threads;
    if (threads == nullptr) return std::string("failed to spawn thread: no thread facility");
    // The lambda takes ownership of the shared_ptr, so the App outlives the script even if every
    // other holder lets go.
    return threads->spawn_thread(
        "", 0, [app = std::move(app), value = std::move(value)] { run_demo(*app, value); });
}

void emit_demo(App& app, const std::string& label, const std::string& text) {
    Shell* shell = app.platform.shell;
    if (shell == nullptr) return;
    std::string payload;
    // The payload is the text as a JSON string, quoted and escaped.
    append_json_string(payload, text);
    (void)shell->emit_event_to(label, "pluvo:demo", payload);
}

void run_demo(App& app, const std::string& value) {
    sleep_for(app, kDemoStartPause);
    {
        // The lock is released at the end of this block, before any pause, so other threads are
        // not held up during the waits.
        StateGuard guard = lock_state(app);
        // Forget what was published so every page, loaded by now, gets the state once more.
        app.state.lastEmitted.clear();
        save_and_publish(app, app.state);
    }
    sleep_for(app, kDemoActionPause);

    CompanionWindows& companions = app.companions;
    if (value == "pet") {
        emit_demo(app, "pet", "open");
    } else if (value == "peek") {
        companions.show_peek(app, 1, false);
    } else if (value == "side") {
        companions.update_visibility(app);
        sleep_for(app, kDemoSidePause);
        companions.show_peek(app, 1, true);
    } else if (value == "throw") {
        for (int i = 0; i < 3; ++i) {
            send_pet_command(app, pet_command::Throw{kDemoThrowVx, kDemoThrowVy});
            sleep_for(app, kDemoThrowPause);
        }
    } else if (value == "expanded") {
        emit_demo(app, "island", "expanded");
    } else if (value == "dashboard" || value == "onboarding") {
        app.dashboard.show(app);
    }
}

}  // namespace pluvo

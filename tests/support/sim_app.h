#pragma once

// An App on the sim backend: virtual clock, recorded events and main-thread jobs, recorded
// thread spawns, scripted sensors, and store writes captured in memory instead of on disk.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/app_state.h"
#include "engine/business_day.h"
#include "engine/commit.h"
#include "engine/pet_command.h"
#include "platform/channel.h"
#include "platform/platform.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_sensors.h"
#include "platform/sim/sim_shell.h"
#include "platform/sim/sim_threads.h"
#include "support/fake_parts.h"

namespace pluvo::testing {

class SimApp {
  public:
    // Starts at `unix` on the sim clock (tests run with TZ=UTC) with `store` as loaded.
    explicit SimApp(Store store = Store{}, int64_t unix = 1'750'000'000)
        : clock(unix), sensors(&clock) {
        auto [wake_tx, wake_rx] = wake_channel(clock);
        auto [pet_tx, pet_rx] = channel<PetCommand>(clock);
        wake = std::move(wake_rx);
        pets = std::move(pet_rx);
        Platform p;
        p.clock = &clock;
        p.threads = &threads;
        p.shell = &shell;
        p.sensors = &sensors;
        p.desktop = &desktop;
        writer.on_write = [this](const std::filesystem::path&, const std::string& text) {
            writes.push_back(text);
            return !fail_writes;
        };
        app = std::make_shared<App>(p, std::move(store),
                                    std::filesystem::path("/nonexistent/pluvo.json"),
                                    std::move(wake_tx), std::move(pet_tx),
                                    AppParts{actions, companions, dashboard, writer});
    }
    SimApp(const SimApp&) = delete;
    SimApp& operator=(const SimApp&) = delete;

    // Direct access for arranging and checking; only while no other thread runs.
    AppState& state() { return app->state; }
    Store& store() { return app->state.store; }

    // Rolls the day over as setup does at start-up.
    void start_day() { roll_over_day(app->state, clock.local_now()); }

    std::vector<PetCommand> take_pet_commands() {
        std::vector<PetCommand> out;
        for (;;) {
            auto r = pets.try_recv();
            if (r.status != RecvStatus::Message) return out;
            out.push_back(*r.value);
        }
    }

    // Events named `name` recorded so far (and forgets all events).
    std::vector<sim::SimEvent> take_events(const std::string& name) {
        std::vector<sim::SimEvent> out;
        for (auto& e : shell.take_events()) {
            if (e.name == name) out.push_back(std::move(e));
        }
        return out;
    }

    sim::SimClock clock;
    sim::SimShell shell;
    sim::SimThreads threads;
    sim::SimSensors sensors;
    sim::SimDesktop desktop;
    Receiver<Wake> wake;
    Receiver<PetCommand> pets;
    // What the App calls above the engine; a test sets the calls it watches.
    FakeActions actions;
    FakeCompanions companions;
    FakeDashboard dashboard;
    FakeStoreWriter writer;
    std::shared_ptr<App> app;
    // Where the App is registered for what looks it up (page commands, the update thread);
    // empty until a test registers it.
    AppHandle apps;
    std::vector<std::string> writes;  // every store text handed to the writer
    bool fail_writes = false;
};

// A Monday in June; the tests' clock runs in UTC.
inline constexpr CivilDate kMonday{2025, 6, 16};

// Unix seconds of a UTC date and time (the tests' local time).
inline int64_t unix_at(CivilDate date, int hour, int minute, int second = 0) {
    return days_from_civil(date) * 86400 + hour * 3600 + minute * 60 + second;
}

inline LocalNow local_at(CivilDate date, int hour, int minute, int second = 0) {
    return local_from_unix(unix_at(date, hour, minute, second), 0);
}

// Goal 2000 ml, active hours 09:00-17:00 Monday to Friday, today is kMonday.
inline Store work_day_store() {
    Store s;
    s.settings.goalMl = 2000;
    s.settings.workStartMin = 9 * 60;
    s.settings.workEndMin = 17 * 60;
    s.day.date = kMonday;
    s.day.goalMl = 2000;
    return s;
}

}  // namespace pluvo::testing

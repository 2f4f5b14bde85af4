// A day of 100,000 drinks beside an everyday one: what a quiet engine tick, the snapshot every
// page reads, and a drink on its way to the disk cost. The day's entries all stay in the store;
// what grows with them must only be what is written to the file.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/log_drink.h"
#include "engine/engine.h"
#include "engine/snapshot.h"
#include "model/store_file.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::kMonday;
using testing::unix_at;

// A day of `drinks` entries, 06:00 onwards, and a month of history.
Store day_of(int64_t drinks) {
    Store s;
    s.settings.onboarded = true;
    s.settings.seenVersion = "0.5.8";
    s.day.date = kMonday;
    s.day.goalMl = 2000;
    for (int64_t i = 0; i < drinks; ++i) {
        s.day.entries.push_back(Entry{unix_at(kMonday, 6, 0) + i * 36000 / std::max<int64_t>(drinks, 1), 30,
                                      static_cast<DrinkKind>(i % 7)});
    }
    for (int i = 0; i < 30; ++i) s.history.push_back(DaySummary{add_days(kMonday, i - 30), 1500, 1500, true});
    return s;
}

void BM_QuietTickDayOf(benchmark::State& state) {
    testing::SimApp sim(day_of(state.range(0)), unix_at(kMonday, 16, 0));
    sim.sensors.set_idle_secs(0);
    engine_tick(*sim.app);
    sim.shell.take_events();
    (void)sim.take_pet_commands();
    const std::size_t writes = sim.writes.size();
    for (auto _ : state) benchmark::DoNotOptimize(engine_tick(*sim.app));
    if (sim.writes.size() != writes || !sim.shell.events().empty()) state.SkipWithError("the tick was not quiet");
}

void BM_SnapshotTextDayOf(benchmark::State& state) {
    AppState st;
    st.store = day_of(state.range(0));
    const LocalNow now = local_from_unix(unix_at(kMonday, 16, 0), 0);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = write_snapshot(build_snapshot(st, now, false));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["snapshot_bytes"] = static_cast<double>(bytes);
}

// A key's drink, from the command to the store file replaced on disk (written, flushed, renamed).
void BM_DrinkOnDiskDayOf(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("pluvo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    testing::SimApp sim(day_of(state.range(0)), unix_at(kMonday, 16, 0));
    const std::filesystem::path store = dir / "pluvo.json";
    sim.writer.on_write = [store](const std::filesystem::path&, const std::string& text) {
        return write_store_file(store, text);
    };
    {
        auto guard = lock_state(*sim.app);
        save_and_publish(*sim.app, sim.app->state);
    }
    for (auto _ : state) {
        log_drink(*sim.app, 250, DrinkKind::water, "dashboard");
        state.PauseTiming();
        (void)sim.take_pet_commands();
        sim.shell.take_events();
        {
            auto guard = lock_state(*sim.app);
            sim.app->state.store.day.entries.pop_back();  // keep the day at its length
        }
        state.ResumeTiming();
    }
    state.counters["store_bytes"] = static_cast<double>(std::filesystem::file_size(store));
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_QuietTickDayOf)->Arg(8)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotTextDayOf)->Arg(8)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrinkOnDiskDayOf)->Arg(8)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace pluvo

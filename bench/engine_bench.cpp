// The engine's steady cost: one tick with nothing to do, and the snapshot on the largest store.

#include <benchmark/benchmark.h>

#include "engine/engine.h"
#include "engine/snapshot.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::kMonday;
using testing::unix_at;

// The most a store holds in practice: a full history and a day of many small drinks.
Store largest_store() {
    Store s;
    s.settings.onboarded = true;
    s.settings.seenVersion = "0.5.8";
    s.day.date = kMonday;
    s.day.goalMl = 2000;
    for (int i = 0; i < 300; ++i) {
        s.day.entries.push_back(
            Entry{unix_at(kMonday, 6, 0) + i * 60, 30, static_cast<DrinkKind>(i % 7)});
    }
    for (int i = 0; i < static_cast<int>(kMaxHistory); ++i) {
        const CivilDate d = add_days(kMonday, i - static_cast<int>(kMaxHistory));
        s.history.push_back(DaySummary{d, static_cast<uint32_t>(1000 + i * 7 % 1500), 2000,
                                       weekday_from_monday(d) < 5});
    }
    return s;
}

Store everyday_store() {
    Store s;
    s.settings.onboarded = true;
    s.settings.seenVersion = "0.5.8";
    s.day.date = kMonday;
    for (int i = 0; i < 6; ++i)
        s.day.entries.push_back(Entry{unix_at(kMonday, 9, 0) + i * 3600, 250, DrinkKind::water});
    for (int i = 0; i < 30; ++i)
        s.history.push_back(DaySummary{add_days(kMonday, i - 30), 1500, 1500, true});
    return s;
}

// A tick in the active hours where nothing changes: no file write, no event, no pet command.
void quiet_tick(benchmark::State& state, Store store) {
    testing::SimApp sim(std::move(store), unix_at(kMonday, 16, 0));
    sim.sensors.set_idle_secs(0);
    engine_tick(*sim.app);  // the first tick publishes and tells the pet
    sim.shell.take_events();
    (void)sim.take_pet_commands();
    const std::size_t writes = sim.writes.size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine_tick(*sim.app));
    }
    if (sim.writes.size() != writes || !sim.shell.events().empty())
        state.SkipWithError("the tick was not quiet");
}

void BM_QuietTick(benchmark::State& state) {
    quiet_tick(state, everyday_store());
}
void BM_QuietTickLargestStore(benchmark::State& state) {
    quiet_tick(state, largest_store());
}

void BM_BuildSnapshotLargestStore(benchmark::State& state) {
    AppState st;
    st.store = largest_store();
    const LocalNow now = local_from_unix(unix_at(kMonday, 16, 0), 0);
    for (auto _ : state) benchmark::DoNotOptimize(build_snapshot(st, now, false));
}

void BM_BuildAndWriteSnapshotLargestStore(benchmark::State& state) {
    AppState st;
    st.store = largest_store();
    const LocalNow now = local_from_unix(unix_at(kMonday, 16, 0), 0);
    for (auto _ : state) benchmark::DoNotOptimize(write_snapshot(build_snapshot(st, now, false)));
}

BENCHMARK(BM_QuietTick);
BENCHMARK(BM_QuietTickLargestStore);
BENCHMARK(BM_BuildSnapshotLargestStore);
BENCHMARK(BM_BuildAndWriteSnapshotLargestStore);

}  // namespace
}  // namespace pluvo

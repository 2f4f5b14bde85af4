// The cost of a commit that changes nothing: serialise and compare the store, rebuild and
// compare the snapshot. Every command and engine tick pays it.

#include <benchmark/benchmark.h>

#include "engine/app_state.h"
#include "engine/commit.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

using testing::kMonday;
using testing::unix_at;

void unchanged_commit(benchmark::State& state) {
    Store store;
    store.day.date = kMonday;
    for (int i = 0; i < 8; ++i) store.day.entries.push_back(Entry{unix_at(kMonday, 9, 0) + i * 1800, 250});
    for (int i = 0; i < 60; ++i) store.history.push_back(DaySummary{add_days(kMonday, i - 60), 1500, 1500, true});
    testing::SimApp sim(std::move(store), unix_at(kMonday, 11, 0));
    {
        auto guard = lock_state(*sim.app);
        save_and_publish(*sim.app, sim.app->state);  // the first commit writes and publishes
    }
    const std::size_t writes = sim.writes.size();
    for (auto _ : state) {
        auto guard = lock_state(*sim.app);
        save_and_publish(*sim.app, sim.app->state);
    }
    if (sim.writes.size() != writes) state.SkipWithError("an unchanged commit wrote the store");
}
BENCHMARK(unchanged_commit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pluvo

// The tray's costs: drawing the jar (on each of the day's 13 fill levels, a thirsty look or a
// theme switch) and a refresh whose snapshot changes nothing the tray shows (one per
// published snapshot).

#include <benchmark/benchmark.h>

#include "engine/snapshot.h"
#include "platform/sim/sim_tray.h"
#include "support/sim_app.h"
#include "tray/tray_icon.h"
#include "tray/tray_menu.h"

namespace pluvo {
namespace {

void draw_jar(benchmark::State& state) {
    double progress = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(draw_tray_icon(progress, false, true));
        progress = progress > 1 ? 0 : progress + 0.01;
    }
}
BENCHMARK(draw_jar)->Unit(benchmark::kMicrosecond);

void refresh_with_nothing_new(benchmark::State& state) {
    testing::SimApp sim;
    sim::SimTray tray;
    sim.app->platform.tray = &tray;
    if (build_tray(*sim.app, tray, sim.apps)) {
        state.SkipWithError("no tray");
        return;
    }
    StateSnapshot snapshot;
    snapshot.intakeMl = 750;
    snapshot.goalMl = 1500;
    snapshot.progress = 0.5;
    for (int i = 0; i < 6; ++i) snapshot.entries.push_back(Entry{i, 125});
    refresh_tray(*sim.app, snapshot);
    tray.take_calls();
    for (auto _ : state) {
        snapshot.thirst += 0.01;  // changes the snapshot, not the tray
        refresh_tray(*sim.app, snapshot);
    }
    if (!tray.take_calls().empty())
        state.SkipWithError("a refresh with nothing new touched the tray");
}
BENCHMARK(refresh_with_nothing_new)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pluvo

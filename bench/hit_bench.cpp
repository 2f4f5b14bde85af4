// One pass of the hit-test thread on the sim backend, in its idle case (pointer away from both
// companions) and over the resting pill: the thread runs 22 to 33 of these a second for the
// program's whole life.
#include <benchmark/benchmark.h>

#include "island/companion_hit_test.h"
#include "island/placement.h"
#include "support/sim_app.h"

namespace pluvo {
namespace {

struct HitFixture {
    HitFixture() {
        WindowSpec island;
        island.label = "island";
        island.page = "island.html";
        WindowSpec pet;
        pet.label = "pet";
        pet.page = "pet.html";
        sim.shell.open_page_window(island);
        sim.shell.open_page_window(pet);
        sim.desktop.add_window(*sim.shell.native_window_handle("island"), WindowBox{720, 0, 480, 182});
        sim.desktop.add_window(*sim.shell.native_window_handle("pet"), WindowBox{1000, 500, 300, 330});
        sim.state().layout = island_layout_for(Side::top);
        sim.state().islandShown = true;
    }
    testing::SimApp sim;
    CompanionFlags flags;
    HitState state;
};

void BM_HitPassIdle(benchmark::State& st) {
    HitFixture f;
    f.sim.desktop.set_pointer(300, 700);
    for (auto _ : st) benchmark::DoNotOptimize(hit_pass(*f.sim.app, f.flags, f.state));
}
BENCHMARK(BM_HitPassIdle);

void BM_HitPassOverThePill(benchmark::State& st) {
    HitFixture f;
    f.sim.desktop.set_pointer(960, 15);
    for (auto _ : st) benchmark::DoNotOptimize(hit_pass(*f.sim.app, f.flags, f.state));
}
BENCHMARK(BM_HitPassOverThePill);

}  // namespace
}  // namespace pluvo

// The pet thread's own cost per step while it walks and while it is dragged (window calls
// and events go to a do-nothing environment), to set against the 66 ms and 16 ms periods.

#include <benchmark/benchmark.h>

#include <chrono>

#include "pet/pet.h"
#include "pet/pet_env.h"

namespace pluvo::pet {
namespace {

class NullEnv final : public PetEnvironment {
public:
    // The clock and the pointer are the public fields t and pointer, so the benchmark loops can
    // move time and the cursor between steps.
    Instant now() override { return t; }
    double random_unit() override { return 0.5; }
    Point cursor() override { return pointer; }
    // The button always reads as held, and the work area is fixed.
    bool primary_button_down() override { return true; }
    WorkArea work_area_at(double, double) override { return WorkArea{0, 0, 1920, 1040, 1.0}; }
    bool find_window() override { return true; }
    // The window and event calls pass an argument to DoNotOptimize, so the compiler cannot drop
    // the work that produced it.
    void set_window_rect(int32_t x, int32_t, int32_t, int32_t) override { benchmark::DoNotOptimize(x); }
    void set_visible(bool) override {}
    void set_takes_input(bool) override {}
    void set_hit_box(const HitBox&) override {}
    void emit(const std::string&, const std::string& payload) override { benchmark::DoNotOptimize(payload.size()); }
    void store_pet_place(Side, double) override {}
    void store_pet_place_and_hello(Side, double) override {}

    Instant t{std::chrono::seconds(1)};
    Point pointer{900, 600};
};

void BM_PetWalkStep(benchmark::State& state) {
    NullEnv env;
    Pet pet = new_pet(PetStart{.walkForever = true}, env.now());
    pet.window = true;
    pet.placed = true;
    pet.x = 200;
    pet.y = 1040;
    for (auto _ : state) {
        // When the pet has left its walk, x is reset and choose_idle picks a new state, with
        // random_unit fixed at 0.5.
        if (pet.state.kind != Kind::Walk) {
            pet.x = 200;
            choose_idle(pet, env);
        }
        // Each step advances the clock by 66 ms before pet_step runs, so every step sees time
        // passing.
        env.t = env.t + std::chrono::milliseconds(66);
        pet_step(pet, env);
    }
}
BENCHMARK(BM_PetWalkStep);

void BM_PetDragStep(benchmark::State& state) {
    NullEnv env;
    Pet pet = new_pet(PetStart{}, env.now());
    pet.window = true;
    // The pet starts in Drag, and the environment reports the button held on every call.
    pet.state = PetState{.kind = Kind::Drag};
    int i = 0;
    for (auto _ : state) {
        env.t = env.t + std::chrono::milliseconds(16);
        // The pointer's x sweeps from 600 to 1199 and then wraps, because i % 600 runs from 0 to
        // 599, so each step has a new position to follow.
        env.pointer = Point{600.0 + (i++ % 600), 600};
        pet_step(pet, env);
    }
}
BENCHMARK(BM_PetDragStep);

}  // namespace
}  // namespace pluvo::pet

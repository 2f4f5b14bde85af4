#pragma once

// A pet environment on virtual time: scripted random draws, a pointer and button the test
// sets, monitors by work area, and every window call, flag, hit box, event and settings
// thread recorded.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "pet/pet.h"
#include "pet/pet_env.h"
#include "platform/sim/sim_clock.h"

namespace pluvo::pet::testing {

struct SimEventRecord {
    std::string name;
    std::string payload;
};

class SimPetEnv final : public PetEnvironment {
public:
    SimPetEnv() { monitors.push_back(WorkArea{0, 0, 1920, 1040, 1.0}); }

    Instant now() override { return clock.instant_now(); }

    double random_unit() override {
        ++drawsTaken;
        if (draws.empty()) {
            ADD_FAILURE() << "the pet drew a random number nobody scripted";
            return 0.5;
        }
        const double u = draws.front();
        draws.pop_front();
        return u;
    }
    void script(std::initializer_list<double> us) { draws.insert(draws.end(), us); }

    Point cursor() override { return pointer; }
    bool primary_button_down() override { return button; }

    // The monitor whose work area lies nearest the point (the first one on a tie).
    WorkArea work_area_at(double x, double y) override {
        const WorkArea* best = nullptr;
        double best_d = std::numeric_limits<double>::infinity();
        for (const WorkArea& m : monitors) {
            const double dx = x < m.left ? m.left - x : (x > m.right ? x - m.right : 0);
            const double dy = y < m.top ? m.top - y : (y > m.bottom ? y - m.bottom : 0);
            const double d = std::hypot(dx, dy);
            if (d < best_d) {
                best_d = d;
                best = &m;
            }
        }
        return best ? *best : WorkArea{};
    }

    bool find_window() override { return windowExists; }
    void set_window_rect(int32_t x, int32_t y, int32_t w, int32_t h) override { rects.push_back({x, y, w, h}); }
    void set_visible(bool show) override { visibility.push_back(show); }
    void set_takes_input(bool on) override { takesInput = on; }
    void set_hit_box(const HitBox& b) override { box = b; }
    void emit(const std::string& name, const std::string& payload) override { events.push_back({name, payload}); }
    void store_pet_place(Side side, double spot) override { places.emplace_back(side, spot); }
    void store_pet_place_and_hello(Side side, double spot) override { hellos.emplace_back(side, spot); }

    // Payloads of the events named `name`, in order; forgets every event.
    std::vector<std::string> take(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e.name == name) out.push_back(e.payload);
        }
        events.clear();
        return out;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.name);
        return out;
    }

    sim::SimClock clock;
    std::deque<double> draws;
    int drawsTaken = 0;
    Point pointer;
    bool button = false;
    std::vector<WorkArea> monitors;  // the first one holds (0, 0): the primary
    bool windowExists = true;
    std::vector<std::array<int32_t, 4>> rects;
    std::vector<bool> visibility;
    bool takesInput = false;
    HitBox box;
    std::vector<SimEventRecord> events;
    std::vector<std::pair<Side, double>> places;
    std::vector<std::pair<Side, double>> hellos;
};

// A pet and its environment, with shorthands for commands and steps.
struct Rig {
    explicit Rig(PetStart start = {}) : pet(new_pet(start, env.now())) {}

    void cmd(const PetCommand& command) { handle_pet_command(pet, env, command); }
    // Moves the virtual clock on and runs one step.
    void step(double ms) {
        env.clock.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(ms)));
        pet_step(pet, env);
    }
    // The pet shown, on the floor at x, standing for a long while, with every event so far
    // forgotten.
    void standing_at(double x, double seconds = 100) {
        pet.window = true;
        pet.placed = true;
        pet.x = x;
        pet.y = env.work_area_at(x, 0).bottom;
        pet.state = PetState::of(Kind::Stand);
        pet.deadline = env.now() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
        env.events.clear();
    }
    Kind kind() const { return pet.state.kind; }
    double seconds_left() { return std::chrono::duration<double>(pet.deadline - env.clock.instant_now()).count(); }

    SimPetEnv env;
    Pet pet;
};

}  // namespace pluvo::pet::testing

// What the resting pet does next: walk, stand, sit or sleep, by its energy, the engine's
// flags and its card.

#include <chrono>
#include <cmath>

#include "pet/pet.h"

namespace pluvo::pet {

namespace {

constexpr double kWalkMargin = 50;
constexpr double kForeverStride = 300;
constexpr double kForeverSpeed = 40;
constexpr double kWalkLimit = 15;  // seconds

struct Weights {
    double stand;
    double sit;
    double walk;
};

struct Times {
    double standBase;
    double standRange;
    double sitMax;
};

Duration secs(double s) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s)); }

void start_walk(Pet& pet, PetEnvironment& env, int8_t dir, double target, double speed) {
    pet.facing = dir;
    pet.state = PetState::walk(false, target, speed);
    pet.deadline = env.now() + secs(kWalkLimit);
    emit_pose(pet, env, "walk");
}

}  // namespace

void choose_idle(Pet& pet, PetEnvironment& env) {
    const WorkArea wa = pet_area(pet, env);
    const double s = wa.scale;
    const double lo = wa.left + kWalkMargin * s;
    const double hi = wa.right - kWalkMargin * s;

    if (pet.walkForever) {
        // Paces towards the middle of the floor; draws nothing.
        const int8_t d = (lo + hi) / 2 < pet.x ? -1 : 1;
        start_walk(pet, env, d, clamp_to(pet.x + d * kForeverStride * s, lo, hi), kForeverSpeed);
        return;
    }
    if (pet.sleepy) {
        enter_state(pet, env, PetState::of(Kind::Sleep), 30);
        return;
    }

    Weights w = pet.thirsty                           ? Weights{450, 300, 60}
                : pet.energy == PetEnergy::playful ? Weights{250, 100, 230}
                                                   : Weights{400, 200, 80};
    if (pet.energy == PetEnergy::still || pet.cardOpen || pet.cardShown || pet.hush) w.walk = 0;
    const Times t = pet.energy == PetEnergy::playful ? Times{5, 9, 28} : Times{12, 18, 60};

    const double m = (w.stand + w.walk) * env.random_unit();
    if (m < w.walk) {
        const double speed = pet.thirsty ? 28 : pet.energy == PetEnergy::calm ? 40 : 55;
        const double distance = (3 + 5 * env.random_unit()) * speed * s;
        // It keeps its direction seven times in ten, and turns away from a margin it would pass.
        int8_t d = env.random_unit() < 0.7 ? pet.facing : static_cast<int8_t>(-pet.facing);
        const double reach = pet.x + d * distance;
        if (reach < lo || reach > hi) d = static_cast<int8_t>(-d);
        const double target = clamp_to(pet.x + d * distance, lo, hi);
        if (std::abs(target - pet.x) > 10 * s) {
            start_walk(pet, env, d, target, speed);
            return;
        }
        // No room to walk: it sits (m is below the sit bound here).
    }
    const double u = env.random_unit();
    if (m >= w.sit + w.walk) {
        enter_state(pet, env, PetState::of(Kind::Stand), t.standBase + u * t.standRange);
    } else {
        enter_state(pet, env, PetState::of(Kind::Sit), 2 * t.standBase + u * (t.sitMax - 2 * t.standBase));
    }
}

}  // namespace pluvo::pet

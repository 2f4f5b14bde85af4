// The walking, grabbed, dragged and falling pet. Positions are the pet's feet (x the
// centre, y the bottom) in physical pixels; lengths and speeds are design units times the
// scale of the pet's monitor.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "pet/pet.h"

namespace pluvo::pet {

namespace {

// Added to vy as kGravity * scale * dt each step. At scale 2 and dt 0.016 that adds about 70 px/s,
// capped at kFallSpeedCap * scale.
constexpr double kGravity = 2200;
constexpr double kFallSpeedCap = 1500;
constexpr double kAirDrag = 0.985;  // per 1/60 s
constexpr double kWallBounce = 0.5;
constexpr double kHeadRoom = 104;
constexpr double kCeilingBounce = 0.3;
constexpr double kBounceThreshold = 600;
constexpr double kFloorBounceY = -0.28;
constexpr double kFloorBounceX = 0.6;
// A fall bounces off the floor at most twice; the next landing that comes fast enough ends in
// Land.
constexpr uint8_t kBounceLimit = 2;
constexpr double kDizzyThreshold = 1150;
constexpr double kGrabThreshold = 4;
constexpr double kTurnThreshold = 2;  // physical pixels
// drag_step drops samples 90 ms old or older, so the throw speed reflects only the end of the
// drag.
constexpr Duration kSampleWindow = std::chrono::milliseconds(90);
// In seconds. Samples spanning less time than this give a zero release velocity instead of a
// quotient of a tiny time.
constexpr double kMinSampleSpan = 0.01;
constexpr double kThrowSpeedCap = 2400;
constexpr double kThrowThreshold = 300;
constexpr double kDropDamping = 0.3;

// Turns fractional seconds into a Duration, truncating toward zero.
Duration secs(double s) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s)); }

// A rest after a walk or a click: 4 to 10 s.
double short_rest(PetEnvironment& env) { return 4 + 6 * env.random_unit(); }

}  // namespace

// Within half a pixel of the floor, nothing moves.
void rest_step(Pet& pet, PetEnvironment& env) {
    const WorkArea wa = pet_area(pet, env);
    // A resting pet follows a floor that moved, but stays put while its card is shown.
    if (std::abs(pet.y - wa.bottom) > 0.5 && !pet.cardShown) {
        const double s = wa.scale;
        pet.y = wa.bottom;
        pet.x = clamp_to(pet.x, wa.left + kSideMargin * s, wa.right - kSideMargin * s);
        place_pet_window(pet, env);
    }
}

void walk_step(Pet& pet, PetEnvironment& env, double dt) {
    const WorkArea wa = pet_area(pet, env);
    const double s = wa.scale;
    // Copied, because enter_state below replaces pet.state while walk.towardCursor is still read
    // afterwards.
    const PetState walk = pet.state;
    pet.x += dt * pet.facing * walk.speed * s;
    pet.y = wa.bottom;
    // The facing sign chooses the comparison. With facing -1 and target 300, a move from 305 to
    // 298 counts as arrived, and x snaps back to 300.
    const bool arrived = (pet.facing > 0 && pet.x >= walk.target) || (pet.facing < 0 && pet.x <= walk.target);
    if (arrived) {
        pet.x = walk.target;
    } else if (env.now() < pet.deadline) {
        place_pet_window(pet, env);
        return;
    } else {
        pet.x = clamp_to(pet.x, wa.left + kSideMargin * s, wa.right - kSideMargin * s);
    }
    place_pet_window(pet, env);
    enter_state(pet, env, PetState::of(Kind::Stand), short_rest(env));
    if (walk.towardCursor) emit_pose(pet, env, "offer");
}

void grabbed_step(Pet& pet, PetEnvironment& env) {
    const Point c = env.cursor();
    if (!env.primary_button_down()) {
        // A click without a drag. A grab during a fall or a dock slide may have found the
        // window spread over the work area; it must not stay that way under a standing pet.
        leave_carry(pet, env);
        enter_state(pet, env, PetState::of(Kind::Stand), short_rest(env));
        return;
    }
    const double s = pet_area(pet, env).scale;
    // Until the cursor leaves a circle of kGrabThreshold * scale around the grab point (6 px at
    // scale 1.5), the pet stays grabbed.
    if (std::hypot(c.x - pet.state.grabX, c.y - pet.state.grabY) <= kGrabThreshold * s) return;
    pet.cardOpen = false;
    set_card_shown(pet, env, false);
    // Only the grab offsets carry over, so drag_step keeps the feet at the same offset from the
    // cursor.
    pet.state = PetState{.kind = Kind::Drag, .offsetX = pet.state.offsetX, .offsetY = pet.state.offsetY};
    pet.samples.clear();
    emit_pose(pet, env, "drag");
    enter_carry(pet, env);
}

// The average velocity between the oldest and newest samples, in px/s. It is zero for an empty
// deque or too short a span. Example: 200 px in 0.08 s gives 2500 px/s, which is capped to 2400 at
// scale 1 with its direction kept.
Point release_velocity(const std::deque<Sample>& samples, double scale) {
    Point v;
    if (!samples.empty()) {
        const Sample& first = samples.front();
        const Sample& last = samples.back();
        const double span = seconds_between(last.at, first.at);
        if (span > kMinSampleSpan) v = Point{(last.x - first.x) / span, (last.y - first.y) / span};
    }
    const double speed = std::hypot(v.x, v.y);
    const double cap = kThrowSpeedCap * scale;
    if (speed > cap) v = Point{v.x * cap / speed, v.y * cap / speed};
    return v;
}

void drag_step(Pet& pet, PetEnvironment& env) {
    const Point c = env.cursor();
    const double nx = c.x - pet.state.offsetX;
    const double ny = c.y - pet.state.offsetY;
    // Facing turns only for a move of more than 2 px against it, so jitter of a pixel never flips
    // the pet.
    if (nx != pet.x) {
        const int8_t dir = nx < pet.x ? -1 : 1;
        if (dir != pet.facing && std::abs(nx - pet.x) > kTurnThreshold) {
            pet.facing = dir;
            emit_pose(pet, env, "drag");
        }
    }
    pet.x = nx;
    pet.y = ny;
    const Instant now = env.now();
    pet.samples.push_back(Sample{now, pet.x, pet.y});
    while (!pet.samples.empty() && now - pet.samples.front().at >= kSampleWindow) pet.samples.pop_front();

    detect_edge(pet, env, false);

    const WorkArea primary = primary_area(env);
    // Uses the primary monitor's work area, with 2 * scale px of slack below its bottom.
    if (pet.x < primary.left || pet.x > primary.right || pet.y < primary.top ||
        pet.y > primary.bottom + 2 * primary.scale) {
        leave_carry(pet, env);
    } else {
        enter_carry(pet, env);
    }
    place_pet_window(pet, env);

    // While the button is held, the drag goes on at the next step.
    if (env.primary_button_down()) return;

    const double s = pet_area(pet, env).scale;
    Point v = release_velocity(pet.samples, s);
    // A slow release at an edge docks the pet facing that edge. A slow release elsewhere turns
    // into a drop.
    if (std::hypot(v.x, v.y) < kThrowThreshold * s) {
        if (pet.edgeSide) {
            if (*pet.edgeSide == Side::left) pet.facing = -1;
            if (*pet.edgeSide == Side::right) pet.facing = 1;
            start_dock(pet, env);
            return;
        }
        // Let go gently away from the edges: it drops, keeping a little of a downward move.
        v = Point{0, std::max(v.y, 0.0) * kDropDamping};
    }
    // Edge state is cleared before the fall. fall(0, false, 0) starts with no bounces, not a hop,
    // and a peak of zero.
    pet.edgeSide.reset();
    pet.near = 0;
    emit_edge(pet, env, 0, std::nullopt, false);
    pet.vx = v.x;
    pet.vy = v.y;
    pet.state = PetState::fall(0, false, 0);
    emit_pose(pet, env, "fall");
}

void fall_step(Pet& pet, PetEnvironment& env, double dt) {
    const WorkArea wa = pet_area(pet, env);
    const double s = wa.scale;
    pet.vy = std::min(pet.vy + kGravity * s * dt, kFallSpeedCap * s);
    // Raising the drag to 60 * dt keeps the decay per 1/60 s the same for any step length: at dt
    // 0.05, vx keeps 0.985^3 ≈ 0.956.
    pet.vx *= std::pow(kAirDrag, 60 * dt);
    pet.x += pet.vx * dt;
    pet.y += pet.vy * dt;

    // A side wall stops the pet at the margin, sends it back at half its speed, and turns it away
    // from the wall.
    if (pet.x < wa.left + kSideMargin * s) {
        pet.x = wa.left + kSideMargin * s;
        pet.vx = std::abs(pet.vx) * kWallBounce;
        pet.facing = 1;
    } else if (pet.x > wa.right - kSideMargin * s) {
        pet.x = wa.right - kSideMargin * s;
        pet.vx = -std::abs(pet.vx) * kWallBounce;
        pet.facing = -1;
    }
    // The head is kHeadRoom * scale above the feet. Hitting the top pushes the pet down at 30% of
    // its speed.
    if (pet.y - kHeadRoom * s < wa.top) {
        pet.y = wa.top + kHeadRoom * s;
        pet.vy = std::abs(pet.vy) * kCeilingBounce;
    }

    if (pet.y >= wa.bottom) {
        pet.y = wa.bottom;
        // Measured in design units, so the bounce and dizzy thresholds act the same on every
        // monitor scale.
        const double impact = pet.vy / s;
        PetState& fall = pet.state;
        fall.peak = std::max(fall.peak, impact);
        // Example: an impact of 800 with 0 bounces sends vy to -224 * scale (upward) and keeps 60%
        // of vx. A third landing never bounces.
        if (fall.bounces < kBounceLimit && impact > kBounceThreshold) {
            pet.vy *= kFloorBounceY;
            pet.vx *= kFloorBounceX;
            pet.state = PetState::fall(static_cast<uint8_t>(fall.bounces + 1), fall.hop, fall.peak);
            emit_pose(pet, env, "bounce");
            place_pet_window(pet, env);
            return;
        }
        // Dizzy when the hardest landing of the whole fall, bounces included, was over 1150.
        const bool dizzy = fall.peak > kDizzyThreshold;
        pet.vx = 0;
        pet.vy = 0;
        leave_carry(pet, env);
        pet.state = PetState::of(Kind::Land);
        // pet_step's resting branch picks the next action once this deadline passes.
        pet.deadline = env.now() + secs(dizzy ? 1.5 : 0.42);
        emit_pose(pet, env, dizzy ? "dizzy" : "land");
        place_pet_window(pet, env);
        return;
    }
    // Falling again after a bounce.
    if (!pet.state.hop && pet.lastPose && pet.lastPose->name == "bounce" && pet.vy > 0) emit_pose(pet, env, "fall");
    place_pet_window(pet, env);
}

}  // namespace pluvo::pet

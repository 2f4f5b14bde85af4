// The pet's commands and the helpers every rule shares: entering a state, the card mode,
// placing the walking pet's window.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "model/saturate.h"
#include "pet/pet.h"

namespace pluvo::pet {

namespace {

// Converts fractional seconds to the clock's Duration; duration_cast truncates anything finer than
// one Duration tick.
Duration secs(double s) { return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s)); }

bool resting_pose_state(Kind k) { return k == Kind::Stand || k == Kind::Sit || k == Kind::Sleep; }

// Relies on the enum's numbering: Tucked through Handle (9 to 13) are the edge states, and Docking
// (14) falls outside.
bool at_edge(Kind k) { return k >= Kind::Tucked && k <= Kind::Handle; }

// On the first show the feet go 78 design units left of the primary work area's right edge, on its
// bottom. An edge state drops to Hidden so the walking layout takes over. Only a Hidden pet is
// placed and given an idle choice; lastRect is zeroed first so set_window_rect cannot skip the
// rectangle as unchanged.
void show_pet(Pet& pet, PetEnvironment& env) {
    pet.window = env.find_window();
    if (!pet.window) return;
    if (!pet.placed) {
        const WorkArea wa = primary_area(env);
        pet.x = wa.right - 78 * wa.scale;
        pet.y = wa.bottom;
        pet.placed = true;
    }
    if (at_edge(pet.state.kind)) pet.state = PetState::of(Kind::Hidden);
    if (pet.state.kind == Kind::Hidden) {
        pet.lastRect = {};
        place_pet_window(pet, env);
        choose_idle(pet, env);
    }
}

// carrying is cleared before emit_pet_carry runs; clearing window afterwards makes set_window_rect
// and place_pet_window do nothing until show_pet finds the window again.
void hide_pet(Pet& pet, PetEnvironment& env) {
    pet.state = PetState::of(Kind::Hidden);
    pet.cardShown = false;
    pet.carrying = false;
    emit_pet_carry(pet, env);
    pet.window = false;
}

// A tucked pet keeps only the grab point; other edge states and Hidden ignore the grab. Otherwise
// the offset is cursor minus pet, e.g. cursor (500, 300) and pet (480, 400) give (20, -100).
void grab(Pet& pet, PetEnvironment& env) {
    const Kind k = pet.state.kind;
    if (k == Kind::Tucked) {
        const Point c = env.cursor();
        pet.state = PetState{.kind = Kind::TuckedGrab, .grabX = c.x, .grabY = c.y};
        return;
    }
    if (k == Kind::Hidden || at_edge(k)) return;
    const Point c = env.cursor();
    pet.state = PetState{
        .kind = Kind::Grabbed, .grabX = c.x, .grabY = c.y, .offsetX = c.x - pet.x, .offsetY = c.y - pet.y};
}

// Stopping a walk goes through enter_state, which already shows the card because cardOpen is set
// first; set_card_shown returns early when nothing changes, so the second call is harmless.
void card_open(Pet& pet, PetEnvironment& env, bool open) {
    if (open) {
        pet.cardOpen = true;
        if (pet.state.kind == Kind::Walk) enter_state(pet, env, PetState::of(Kind::Stand), 30);
        const Kind k = pet.state.kind;
        if (resting_pose_state(k) || k == Kind::Grabbed || k == Kind::Land) set_card_shown(pet, env, true);
        return;
    }
    pet.cardOpen = false;
    set_card_shown(pet, env, false);
    // The pet resumes its idle choices a little after the card closed.
    if (pet.state.kind == Kind::Stand || pet.state.kind == Kind::Sit) pet.deadline = env.now() + secs(4);
}

// Only Stand, Sit, Sleep, Walk (1 to 4) and Land can hop. The negative vy, 470 design units per
// second times the area's scale, sends the pet upward.
void drank(Pet& pet, PetEnvironment& env) {
    const Kind k = pet.state.kind;
    if (!((k >= Kind::Stand && k <= Kind::Walk) || k == Kind::Land)) return;
    pet.vx = 0;
    pet.vy = -470 * pet_area(pet, env).scale;
    // A hop never bounces: it starts with its bounces used up.
    pet.state = PetState::fall(2, true, 0);
    emit_pose(pet, env, "hop");
}

// walkForever keeps sleepy false, so the pet neither falls asleep nor is left asleep by this
// command.
void sleepy(Pet& pet, PetEnvironment& env, bool on) {
    pet.sleepy = on && !pet.walkForever;
    const Kind k = pet.state.kind;
    if (pet.sleepy) {
        if (k == Kind::Stand || k == Kind::Sit || k == Kind::Walk) enter_state(pet, env, PetState::of(Kind::Sleep), 30);
    } else if (k == Kind::Sleep) {
        enter_state(pet, env, PetState::of(Kind::Stand), 3);
    }
}

bool idle_walk(const Pet& pet) { return pet.state.kind == Kind::Walk && !pet.state.towardCursor; }

// Example at scale 1: pet.x 200, cursor 800, so goal 730 (clamped 42 units inside the area).
// Closer than 20 units to the goal, the pet stands and offers; otherwise it walks toward the
// cursor at 120 for up to 8 seconds.
void call(Pet& pet, PetEnvironment& env) {
    const Kind k = pet.state.kind;
    if (!(k == Kind::Stand || k == Kind::Sit || k == Kind::Sleep || k == Kind::Walk)) return;
    const double cx = env.cursor().x;
    const WorkArea wa = pet_area(pet, env);
    const double s = wa.scale;
    // The pet stops on its own side of the pointer.
    double goal = pet.x < cx ? cx - 70 * s : cx + 70 * s;
    goal = clamp_to(goal, wa.left + kSideMargin * s, wa.right - kSideMargin * s);
    if (std::abs(goal - pet.x) < 20 * s) {
        enter_state(pet, env, PetState::of(Kind::Stand), 20);
        emit_pose(pet, env, "offer");
        return;
    }
    pet.facing = pet.x < goal ? 1 : -1;
    pet.state = PetState::walk(true, goal, 120);
    pet.deadline = env.now() + secs(8);
    emit_pose(pet, env, "walk");
}

// The pet restarts at the area's horizontal centre, 45% of the way down, with the given velocity
// scaled from design units to physical pixels and no bounces spent.
void throw_pet(Pet& pet, PetEnvironment& env, double vx, double vy) {
    const Kind k = pet.state.kind;
    if (k == Kind::Hidden || at_edge(k)) return;
    set_card_shown(pet, env, false);
    const WorkArea wa = pet_area(pet, env);
    pet.x = (wa.left + wa.right) / 2;
    pet.y = wa.top + 0.45 * (wa.bottom - wa.top);
    pet.vx = vx * wa.scale;
    pet.vy = vy * wa.scale;
    pet.state = PetState::fall(0, false, 0);
    place_pet_window(pet, env);
    emit_pose(pet, env, "fall");
}

// A second peek only extends the 90-second deadline. Peeking can start only from Hidden, Tucked,
// Retreating or TuckedGrab, and only when the window is found.
void side_peek(Pet& pet, PetEnvironment& env) {
    const Kind k = pet.state.kind;
    if (k == Kind::Peeking) {
        pet.deadline = env.now() + secs(90);
        return;
    }
    if (!(k == Kind::Hidden || k == Kind::Tucked || k == Kind::Retreating || k == Kind::TuckedGrab)) return;
    pet.window = env.find_window();
    if (!pet.window) return;
    if (k == Kind::Hidden) pet.lastRect = {};
    // The pet faces into the screen.
    if (pet.side == Side::left) pet.facing = 1;
    if (pet.side == Side::right) pet.facing = -1;
    dock_window(pet, env, true);
    set_pet_visible(env, true);
    pet.state = PetState::of(Kind::Peeking);
    pet.deadline = env.now() + secs(90);
    // A press already held when the peek begins must not send it back at once.
    pet.pressSeen = env.primary_button_down();
    emit_side_pose(pet, env, "side");
}

// A change under 1e-6 on the same side counts as none. Peeking and Retreating re-dock in peek
// layout, Tucked in tucked layout; other states only store the new spot.
void spot(Pet& pet, PetEnvironment& env, Side side, double spot_value) {
    if (side == pet.side && std::abs(spot_value - pet.spot) < 1e-6) return;
    pet.side = side;
    pet.spot = spot_value;
    const Kind k = pet.state.kind;
    if (k == Kind::Peeking || k == Kind::Retreating) {
        dock_window(pet, env, true);
    } else if (k == Kind::Tucked) {
        dock_window(pet, env, false);
    }
}

// handleWanted is always stored; tuck_or_hide runs only when a hidden pet should get a handle or a
// tucked one should lose it.
void tuck(Pet& pet, PetEnvironment& env, bool wanted) {
    pet.handleWanted = wanted;
    const Kind k = pet.state.kind;
    if ((k == Kind::Hidden && wanted) || ((k == Kind::Tucked || k == Kind::TuckedGrab) && !wanted)) {
        tuck_or_hide(pet, env);
    }
}

// Resetting the remembered pose and dock, and the handle's side, makes the next emits send again.
// A Hidden pet sends no pose.
void sync(Pet& pet, PetEnvironment& env) {
    pet.lastPose.reset();
    pet.lastDock.reset();
    const Kind k = pet.state.kind;
    if (k == Kind::Peeking || k == Kind::Retreating) {
        dock_window(pet, env, true);
    } else if (k == Kind::Handle) {
        if (pet.lastHandle) pet.lastHandle->side.reset();
    } else if (k == Kind::Tucked || k == Kind::TuckedGrab) {
        dock_window(pet, env, false);
    }
    if (k == Kind::Hidden) return;
    if (at_edge(k)) {
        emit_side_pose(pet, env, state_pose(pet.state));
    } else {
        emit_pose(pet, env, state_pose(pet.state));
    }
}

}  // namespace

// The deadline starts at now, so it is already reached when the first step looks at it.
Pet new_pet(const PetStart& start, Instant now) {
    Pet pet;
    pet.side = start.side;
    pet.spot = start.spot;
    pet.energy = start.energy;
    pet.walkForever = start.walkForever;
    pet.deadline = now;
    pet.lastStep = now;
    return pet;
}

namespace {

// Merges the lambdas into one visitor; the deduction guide lets Overloaded{...} deduce its bases
// from the lambdas.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// std::visit needs a callable for every PetCommand alternative or it does not compile. Hush and a
// still energy stop only an idle walk, never a walk toward the cursor.
void handle_pet_command(Pet& pet, PetEnvironment& env, const PetCommand& command) {
    namespace c = pet_command;
    std::visit(Overloaded{
                   [&](const c::Show& m) {
                       if (m.show) {
                           show_pet(pet, env);
                       } else {
                           hide_pet(pet, env);
                       }
                   },
                   [&](const c::Grab&) { grab(pet, env); },
                   [&](const c::CardOpen& m) { card_open(pet, env, m.open); },
                   [&](const c::Drank&) { drank(pet, env); },
                   [&](const c::Sleepy& m) { sleepy(pet, env, m.on); },
                   [&](const c::Hush& m) {
                       pet.hush = m.on;
                       if (m.on && idle_walk(pet)) enter_state(pet, env, PetState::of(Kind::Stand), 20);
                   },
                   [&](const c::Thirsty& m) { pet.thirsty = m.on; },
                   [&](const c::Energy& m) {
                       pet.energy = m.energy;
                       if (pet.energy == PetEnergy::still && idle_walk(pet)) {
                           enter_state(pet, env, PetState::of(Kind::Stand), 20);
                       }
                   },
                   [&](const c::Call&) { call(pet, env); },
                   [&](const c::Throw& m) { throw_pet(pet, env, m.vx, m.vy); },
                   [&](const c::SidePeek&) { side_peek(pet, env); },
                   [&](const c::Retreat&) {
                       // Retreat only acts while Peeking; Retreating lasts 0.34 seconds.
                       if (pet.state.kind == Kind::Peeking) {
                           pet.state = PetState{.kind = Kind::Retreating, .until = env.now() + secs(0.34)};
                           emit_side_pose(pet, env, "sideout");
                       }
                   },
                   [&](const c::Spot& m) { spot(pet, env, m.side, m.spot); },
                   [&](const c::Tuck& m) { tuck(pet, env, m.wanted); },
                   [&](const c::Sync&) { sync(pet, env); },
               },
               command);
}

// Hidden and Grabbed show as "stand"; the return after the switch covers a Kind value outside the
// listed ones.
const char* state_pose(const PetState& state) {
    switch (state.kind) {
        case Kind::Hidden: return "stand";
        case Kind::Stand: return "stand";
        case Kind::Sit: return "sit";
        case Kind::Sleep: return "sleep";
        case Kind::Walk: return "walk";
        case Kind::Grabbed: return "stand";
        case Kind::Drag: return "drag";
        case Kind::Fall: return state.hop ? "hop" : "fall";
        case Kind::Land: return "land";
        case Kind::Tucked: return "tucked";
        case Kind::Peeking: return "side";
        case Kind::Retreating: return "sideout";
        case Kind::TuckedGrab: return "tucked";
        case Kind::Handle: return "handle";
        case Kind::Docking: return "dock";
    }
    return "stand";
}

// The card appears here only when it is open, not yet shown, and the new state is Stand, Sit or
// Sleep.
void enter_state(Pet& pet, PetEnvironment& env, PetState state, double seconds) {
    pet.state = state;
    pet.deadline = env.now() + secs(seconds);
    if (pet.cardOpen && !pet.cardShown && resting_pose_state(state.kind)) set_card_shown(pet, env, true);
    emit_pose(pet, env, state_pose(pet.state));
}

// The window is placed before the pose is sent, so the pose carries the window's new position.
void set_card_shown(Pet& pet, PetEnvironment& env, bool on) {
    if (pet.cardShown == on) return;
    pet.cardShown = on;
    place_pet_window(pet, env);
    // Its px changes when the window is held inside the work area.
    emit_pose(pet, env, state_pose(pet.state));
}

// Looks up the point two units above the feet, so a pet standing on a work area's bottom line is
// found from just above it.
WorkArea pet_area(const Pet& pet, PetEnvironment& env) { return env.work_area_at(pet.x, pet.y - 2); }

// The work area of whichever monitor holds the point (0, 0).
WorkArea primary_area(PetEnvironment& env) { return env.work_area_at(0, 0); }

// The window is centred on the feet. Only with the card shown is it held inside the area; std::max
// keeps the bounds ordered when the area is narrower than the window. Example: area 0 to 1000,
// width 300, pet.x 950: left 800 clamps to 700.
double pet_window_left(const Pet& pet, PetEnvironment& env, double width) {
    const double left = pet.x - width / 2;
    if (!pet.cardShown) return left;
    const WorkArea wa = pet_area(pet, env);
    return clamp_to(left, wa.left, std::max(wa.left, wa.right - width));
}

// Input is taken only while the card shows, and the hit box goes back to its default.
void place_pet_window(Pet& pet, PetEnvironment& env) {
    if (pet.carrying) {
        // The page hears first where the pet is, then the window changes (see place_carry_window).
        emit_pet_carry(pet, env);
        place_carry_window(pet, env);
        return;
    }
    if (!pet.window) return;
    env.set_takes_input(pet.cardShown);
    env.set_hit_box(HitBox{});
    place_own_window(pet, env);
}

// The window's bottom edge sits at the pet's feet.
void place_own_window(Pet& pet, PetEnvironment& env) {
    const double s = pet_area(pet, env).scale;
    set_window_rect(pet, env, round_i32(pet_window_left(pet, env, kPetWidth * s)), round_i32(pet.y - kPetHeight * s),
                    round_i32(kPetWidth * s), round_i32(kPetHeight * s));
}

// An unchanged rectangle is not resent; an all-zero lastRect forces the next one through.
void set_window_rect(Pet& pet, PetEnvironment& env, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!pet.window) return;
    const std::array<int32_t, 4> rect{x, y, w, h};
    if (rect == pet.lastRect) return;
    pet.lastRect = rect;
    env.set_window_rect(x, y, w, h);
}

void set_pet_visible(PetEnvironment& env, bool show) { env.set_visible(show); }

int32_t round_i32(double v) { return saturate_cast<int32_t>(std::round(v)); }

// Adding 0.0 turns -0 into +0, since -0 + 0 is +0.
double round_half_away(double v) { return std::round(v) + 0.0; }

// Example: clamp_to(5, 10, 3) gives 10, because the lower bound is applied last.
double clamp_to(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// Negative when `later` is in fact earlier.
double seconds_between(Instant later, Instant earlier) {
    return std::chrono::duration<double>(later - earlier).count();
}

}  // namespace pluvo::pet

// The pet at the screen edge: the docked window with its handle, tucking, the edge the
// dragged pet is near, the carry mode of a drag, the slide off an edge, the handle drag
// and the side peek.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "pet/pet.h"

namespace pluvo::pet {

namespace {

constexpr double kHandleLength = 76;
constexpr double kHandleThickness = 24;
constexpr double kHandleInset = 58;       // the handle's centre from the docked window's end
constexpr double kTopKeepOut = 170;       // half the free middle of the top edge
constexpr double kDockSlideMs = 340;
constexpr double kDockPastSide = 112;     // how far past a side edge the pet slides
constexpr double kDockPastTop = 20;
constexpr double kHeadAboveFeet = 52;
constexpr double kGrabThreshold = 4;

bool lies_in(const std::array<int32_t, 4>& r, Point p) {
    return r[0] <= p.x && p.x < static_cast<double>(r[0]) + r[2] && r[1] <= p.y &&
           p.y < static_cast<double>(r[1]) + r[3];
}

void cover_work_area(Pet& pet, PetEnvironment& env, const WorkArea& wa) {
    set_window_rect(pet, env, round_i32(wa.left), round_i32(wa.top), round_i32(wa.right - wa.left),
                    round_i32(wa.bottom - wa.top));
}

}  // namespace

void dock_window(Pet& pet, PetEnvironment& env, bool side_peek) {
    const WorkArea wa = primary_area(env);
    const double s = wa.scale;
    const double W = kDockWidth * s;
    const double H = kDockHeight * s;
    double wx = 0;
    double wy = 0;
    double along = 0;
    if (pet.side == Side::left || pet.side == Side::right) {
        const double e = wa.top + pet.spot * (wa.bottom - wa.top);
        wy = clamp_to(e - H / 2, wa.top, std::max(wa.top, wa.bottom - H));
        wx = pet.side == Side::left ? wa.left : wa.right - W;
        along = (e - wy) / s;
    } else {
        const bool top = pet.side == Side::top;
        double e = wa.left + pet.spot * (wa.right - wa.left);
        const double c = (wa.left + wa.right) / 2;
        // The middle of the top edge stays free of the handle.
        if (top && std::abs(e - c) < kTopKeepOut * s) e = e < c ? c - kTopKeepOut * s : c + kTopKeepOut * s;
        const bool far_half = pet.spot >= 0.5;
        // At the top the window extends from the handle away from the centre, at the
        // bottom towards it.
        double x0;
        if (top) {
            x0 = far_half ? e - kHandleInset * s : e + kHandleInset * s - W;
        } else {
            x0 = far_half ? e + kHandleInset * s - W : e - kHandleInset * s;
        }
        wx = clamp_to(x0, wa.left, std::max(wa.left, wa.right - W));
        wy = top ? wa.top : wa.bottom - H;
        along = (e - wx) / s;
    }
    const int32_t rx = round_i32(wx);
    const int32_t ry = round_i32(wy);
    const int32_t rw = round_i32(W);
    const int32_t rh = round_i32(H);
    along = round_half_away(along);

    HitBox box;
    if (!side_peek) {
        const double a = along * s;
        const double half = kHandleLength / 2 * s;
        const double thick = kHandleThickness * s;
        const double fw = rw;
        const double fh = rh;
        box.present = true;
        switch (pet.side) {
            case Side::left: box = {true, 0, a - half, thick, a + half}; break;
            case Side::right: box = {true, fw - thick, a - half, fw, a + half}; break;
            case Side::top: box = {true, a - half, 0, a + half, thick}; break;
            case Side::bottom: box = {true, a - half, fh - thick, a + half, fh}; break;
        }
    }
    env.set_takes_input(side_peek);
    env.set_hit_box(box);
    set_window_rect(pet, env, rx, ry, rw, rh);

    if (!pet.lastDock || pet.lastDock->side != pet.side || pet.lastDock->along != along) {
        emit_dock(env, pet.side, along);
    }
    pet.lastDock = LastDock{pet.side, along};
}

void tuck_or_hide(Pet& pet, PetEnvironment& env) {
    if (pet.handleWanted) {
        pet.window = env.find_window();
        if (pet.window) {
            pet.state = PetState::of(Kind::Tucked);
            dock_window(pet, env, false);
            set_pet_visible(env, true);
            emit_side_pose(pet, env, "tucked");
            return;
        }
    }
    set_pet_visible(env, false);
    pet.state = PetState::of(Kind::Hidden);
    pet.lastPose.reset();
}

void detect_edge(Pet& pet, PetEnvironment& env, bool dock) {
    const WorkArea wa = primary_area(env);
    const double s = wa.scale;
    struct Zone {
        Side side;
        double distance;
        double reach;
        double inner;
    };
    const Zone zones[] = {
        {Side::left, pet.x - wa.left, 56 * s, 21 * s},
        {Side::right, wa.right - pet.x, 56 * s, 21 * s},
        // The pet's head rather than its feet meets the top.
        {Side::top, pet.y - kHeadAboveFeet * s - wa.top, 66 * s, 26 * s},
    };
    const bool in_range = wa.top < pet.y && pet.y < wa.bottom + 240 * s && wa.left - 56 * s < pet.x &&
                          pet.x < wa.right + 56 * s;
    const Zone* chosen = nullptr;
    if (in_range) {
        for (const Zone& z : zones) {
            if (z.distance < z.reach && (chosen == nullptr || z.distance < chosen->distance)) chosen = &z;
        }
    }
    if (chosen == nullptr) {
        pet.edgeSide.reset();
        pet.near = 0;
    } else {
        pet.edgeSide = chosen->side;
        pet.near = clamp_to(1 - std::max(chosen->distance - chosen->inner, 0.0) / (chosen->reach - chosen->inner), 0, 1);
    }
    emit_edge(pet, env, round_half_away(pet.near * 20) / 20, pet.edgeSide, dock && pet.edgeSide.has_value());
}

void enter_carry(Pet& pet, PetEnvironment& env) {
    if (pet.carrying) return;
    const WorkArea wa = primary_area(env);
    if (!(wa.left < pet.x && pet.x < wa.right && wa.top < pet.y && pet.y < wa.bottom + 2 * wa.scale)) return;
    pet.carrying = true;
    pet.carryCovers = false;
    env.set_takes_input(true);
    env.set_hit_box(HitBox{});
    place_pet_window(pet, env);
}

// A window over the whole work area is drawn anew whole at every step of a drag, which took most
// of a core with the GL drawn on the CPU; the pet's own window moving along with it shows the
// same pet for a fraction of that, and keeps its size when the pet is picked up and lands. Only
// the glow along an edge the pet nears needs the whole work area (the page then draws the pet at
// the carry point). Once taken, the work area stays the window's until the carry ends (a landing,
// the end of a slide off the edge): a window that shrinks shows its last large frame in place
// until the page draws for the new size, and moved on with the pet meanwhile, it showed nothing.
void place_carry_window(Pet& pet, PetEnvironment& env) {
    if (pet.edgeSide) pet.carryCovers = true;
    if (pet.carryCovers) {
        cover_work_area(pet, env, primary_area(env));
    } else {
        place_own_window(pet, env);
    }
}

void leave_carry(Pet& pet, PetEnvironment& env) {
    if (!pet.carrying) return;
    pet.carrying = false;
    place_pet_window(pet, env);
    emit_pet_carry(pet, env);
}

void start_dock(Pet& pet, PetEnvironment& env) {
    detect_edge(pet, env, true);
    const Side side = pet.edgeSide.value_or(Side::left);
    pet.state = PetState{
        .kind = Kind::Docking, .side = side, .from = side == Side::top ? pet.y : pet.x, .started = env.now()};
    emit_pose(pet, env, "dock");
}

void docking_step(Pet& pet, PetEnvironment& env) {
    const WorkArea wa = pet_area(pet, env);
    const double s = wa.scale;
    const Instant now = env.now();
    const PetState dock = pet.state;
    const double t = std::min(seconds_between(now, dock.started) * 1000 / kDockSlideMs, 1.0);
    // Eases in with a small dip back from the edge first; ends at exactly 1.
    const double e = t * t * (2.4 * t - 1.4);
    switch (dock.side) {
        case Side::left: pet.x = dock.from + e * ((wa.left - kDockPastSide * s) - dock.from); break;
        case Side::right: pet.x = dock.from + e * ((wa.right + kDockPastSide * s) - dock.from); break;
        default: pet.y = dock.from + e * ((wa.top - kDockPastTop * s) - dock.from); break;
    }
    detect_edge(pet, env, true);
    place_pet_window(pet, env);
    if (t < 1) return;

    set_pet_visible(env, false);
    pet.state = PetState::of(Kind::Hidden);
    pet.lastPose.reset();
    pet.edgeSide.reset();
    pet.near = 0;
    emit_edge(pet, env, 0, std::nullopt, false);
    pet.carrying = false;
    emit_pet_carry(pet, env);
    double spot;
    if (dock.side == Side::left || dock.side == Side::right) {
        spot = clamp_to((pet.y - kHeadAboveFeet * s - wa.top) / (wa.bottom - wa.top), 0.1, 0.9);
        pet.x = dock.side == Side::left ? wa.left + 78 * s : wa.right - 78 * s;
    } else {
        spot = clamp_to((pet.x - wa.left) / (wa.right - wa.left), 0.1, 0.9);
        pet.x = clamp_to(pet.x, wa.left + kSideMargin * s, wa.right - kSideMargin * s);
    }
    // A later show puts the walking pet on the floor next to that edge.
    pet.y = wa.bottom;
    pet.lastRect = {};
    // The record's own side and spot come back through Spot once the settings are stored.
    env.store_pet_place_and_hello(dock.side, spot);
}

EdgeSpot drag_handle(Pet& pet, PetEnvironment& env) {
    const WorkArea wa = primary_area(env);
    const double s = wa.scale;
    const Point c = env.cursor();
    const double cx = clamp_to(c.x, wa.left, wa.right);
    const double py = clamp_to(c.y, wa.top, wa.bottom);
    double px = cx;
    const double distances[] = {px - wa.left, wa.right - px, py - wa.top, wa.bottom - py};
    int best = 0;
    for (int i = 1; i < 4; ++i) {
        if (distances[i] < distances[best]) best = i;
    }
    const Side edge = static_cast<Side>(best);  // left, right, top, bottom in that order
    const bool upright = edge == Side::left || edge == Side::right;
    const double extent = upright ? wa.bottom - wa.top : wa.right - wa.left;
    const double m = std::min(50 * s / extent, 0.5);
    if (edge == Side::top) {
        const double mid = (wa.left + wa.right) / 2;
        if (std::abs(px - mid) < kTopKeepOut * s) px = px < mid ? mid - kTopKeepOut * s : mid + kTopKeepOut * s;
    }
    double spot = upright ? (py - wa.top) / (wa.bottom - wa.top) : (px - wa.left) / (wa.right - wa.left);
    spot = clamp_to(spot, m, 1 - m);

    const LastHandle payload{round_half_away((cx - wa.left) / s), round_half_away((py - wa.top) / s),
                             round_half_away(extent * spot / s), edge};
    const bool same = pet.lastHandle && pet.lastHandle->x == payload.x && pet.lastHandle->y == payload.y &&
                      pet.lastHandle->along == payload.along && pet.lastHandle->side == payload.side;
    if (!same) emit_handle(env, payload);
    pet.lastHandle = payload;
    return EdgeSpot{edge, spot};
}

void tucked_grab_step(Pet& pet, PetEnvironment& env) {
    if (!env.primary_button_down()) {
        pet.state = PetState::of(Kind::Tucked);
        return;
    }
    const WorkArea wa = primary_area(env);
    const Point c = env.cursor();
    if (std::hypot(c.x - pet.state.grabX, c.y - pet.state.grabY) <= kGrabThreshold * wa.scale) return;
    env.set_takes_input(true);
    env.set_hit_box(HitBox{});
    pet.state = PetState::of(Kind::Handle);
    pet.lastHandle.reset();
    drag_handle(pet, env);
    cover_work_area(pet, env, wa);
    emit_side_pose(pet, env, "handle");
}

void handle_step(Pet& pet, PetEnvironment& env) {
    const EdgeSpot at = drag_handle(pet, env);
    if (env.primary_button_down()) return;
    pet.side = at.edge;
    pet.spot = at.spot;
    tuck_or_hide(pet, env);
    env.store_pet_place(at.edge, at.spot);
}

void peeking_step(Pet& pet, PetEnvironment& env) {
    bool retreat = false;
    if (env.now() < pet.deadline) {
        if (!env.primary_button_down()) {
            pet.pressSeen = false;
        } else if (!pet.pressSeen) {
            pet.pressSeen = true;
            retreat = !lies_in(pet.lastRect, env.cursor());
        }
    } else {
        retreat = true;
    }
    if (retreat) handle_pet_command(pet, env, pet_command::Retreat{});
}

void retreating_step(Pet& pet, PetEnvironment& env) {
    if (env.now() >= pet.state.until) tuck_or_hide(pet, env);
}

}  // namespace pluvo::pet

#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "engine/pet_command.h"
#include "model/records.h"
#include "pet/pet_env.h"
#include "platform/clock.h"

namespace pluvo::pet {

// The pet's states. The numbers matter: rules compare ranges (9 to 13 are the states at
// the screen edge).
enum class Kind : uint8_t {
    Hidden = 0,
    Stand = 1,
    Sit = 2,
    Sleep = 3,
    Walk = 4,
    Grabbed = 5,
    Drag = 6,
    Fall = 7,
    Land = 8,
    Tucked = 9,
    Peeking = 10,
    Retreating = 11,
    TuckedGrab = 12,
    Handle = 13,
    Docking = 14,
};

// A state with its data; fields a state does not carry keep their defaults.
struct PetState {
    Kind kind = Kind::Hidden;
    // Walk
    bool towardCursor = false;
    double target = 0;
    double speed = 0;  // design units per second
    // Grabbed, TuckedGrab (grab point); Grabbed, Drag (cursor minus pet position)
    double grabX = 0;
    double grabY = 0;
    double offsetX = 0;
    double offsetY = 0;
    // Fall
    uint8_t bounces = 0;
    bool hop = false;
    double peak = 0;  // fastest impact so far, design units per second
    // Retreating
    Instant until{};
    // Docking
    Side side = Side::left;
    double from = 0;
    Instant started{};

    static PetState of(Kind k) { return PetState{.kind = k}; }
    static PetState walk(bool toward_cursor, double target, double speed) {
        return PetState{.kind = Kind::Walk, .towardCursor = toward_cursor, .target = target, .speed = speed};
    }
    static PetState fall(uint8_t bounces, bool hop, double peak) {
        return PetState{.kind = Kind::Fall, .bounces = bounces, .hop = hop, .peak = peak};
    }
};

struct Sample {
    Instant at;
    double x = 0;
    double y = 0;
};

struct LastPose {
    std::string name;
    int8_t dir = -1;
    double px = 0;
};
struct LastDock {
    Side side = Side::left;
    double along = 0;
};
struct LastHandle {
    double x = 0;
    double y = 0;
    double along = 0;
    std::optional<Side> side;  // none forces the next handle event
};
struct LastEdge {
    double near = 0;
    std::optional<Side> side;
    bool dock = false;
};
struct LastCarry {
    double x = 0;
    double y = 0;
    double near = 0;
};

// The pet's whole record; only the pet thread touches it.
struct Pet {
    bool window = false;  // the window "pet" was found (and not released since)
    PetState state;
    Instant deadline;
    Instant lastStep;
    double x = 0;
    double y = 0;
    double vx = 0;  // physical pixels per second
    double vy = 0;
    int8_t facing = -1;
    Side side = Side::right;
    double spot = 0.5;
    PetEnergy energy = PetEnergy::calm;
    bool cardOpen = false;
    bool cardShown = false;
    bool sleepy = false;
    bool hush = false;
    bool thirsty = false;
    bool handleWanted = false;
    bool pressSeen = false;
    bool carrying = false;
    bool carryCovers = false;  // the carried pet's window took the work area; it keeps it to the end
    bool placed = false;
    bool walkForever = false;
    std::optional<Side> edgeSide;
    double near = 0;
    std::deque<Sample> samples;
    std::array<int32_t, 4> lastRect{};  // x, y, width, height; all zero forces the next one
    std::optional<LastPose> lastPose;
    std::optional<LastDock> lastDock;
    std::optional<LastHandle> lastHandle;
    std::optional<LastEdge> lastEdge;
    std::optional<LastCarry> lastCarry;  // none: null was sent last (or nothing yet)
};

// What the thread starts from: the stored settings and PLUVO_PET_WALK.
struct PetStart {
    double spot = 0.5;
    PetEnergy energy = PetEnergy::calm;
    Side side = Side::right;
    bool walkForever = false;
};

// A pet as it starts: hidden, not yet placed, its clocks at `now`.
Pet new_pet(const PetStart& start, Instant now);

// ---- Design constants shared by the rules ----
inline constexpr double kPetWidth = 300;   // the walking pet's window, design units
inline constexpr double kPetHeight = 330;
inline constexpr double kDockWidth = 372;  // the docked window
inline constexpr double kDockHeight = 224;
inline constexpr double kSideMargin = 42;

// ---- Commands and the loop step (pet_thread.cpp, pet_commands.cpp) ----
void handle_pet_command(Pet& pet, PetEnvironment& env, const PetCommand& command);
// One step after the loop's wait and drain.
void pet_step(Pet& pet, PetEnvironment& env);
// How long the loop may wait before the next step.
Duration pet_wait(const Pet& pet, Instant now);

// ---- Shared helpers (pet_commands.cpp) ----
void enter_state(Pet& pet, PetEnvironment& env, PetState state, double seconds);
void set_card_shown(Pet& pet, PetEnvironment& env, bool on);
void place_pet_window(Pet& pet, PetEnvironment& env);
// The walking pet's own 300 × 330 window around its feet, wherever they are.
void place_own_window(Pet& pet, PetEnvironment& env);
double pet_window_left(const Pet& pet, PetEnvironment& env, double width);
void set_window_rect(Pet& pet, PetEnvironment& env, int32_t x, int32_t y, int32_t w, int32_t h);
void set_pet_visible(PetEnvironment& env, bool show);
const char* state_pose(const PetState& state);
// The work area of the monitor nearest the pet, and the primary one.
WorkArea pet_area(const Pet& pet, PetEnvironment& env);
WorkArea primary_area(PetEnvironment& env);

// ---- Motion (pet_motion.cpp) ----
void rest_step(Pet& pet, PetEnvironment& env);
void walk_step(Pet& pet, PetEnvironment& env, double dt);
void grabbed_step(Pet& pet, PetEnvironment& env);
void drag_step(Pet& pet, PetEnvironment& env);
void fall_step(Pet& pet, PetEnvironment& env, double dt);
// The drag's release velocity from its samples, capped; physical pixels per second.
Point release_velocity(const std::deque<Sample>& samples, double scale);

// ---- The screen edge (pet_edge.cpp) ----
void dock_window(Pet& pet, PetEnvironment& env, bool side_peek);
void tuck_or_hide(Pet& pet, PetEnvironment& env);
void enter_carry(Pet& pet, PetEnvironment& env);
// The carried pet's window: its own around it, or the work area while it glows at an edge.
void place_carry_window(Pet& pet, PetEnvironment& env);
void leave_carry(Pet& pet, PetEnvironment& env);
void detect_edge(Pet& pet, PetEnvironment& env, bool dock);
void start_dock(Pet& pet, PetEnvironment& env);
void docking_step(Pet& pet, PetEnvironment& env);
struct EdgeSpot {
    Side edge = Side::left;
    double spot = 0;
};
EdgeSpot drag_handle(Pet& pet, PetEnvironment& env);
void tucked_grab_step(Pet& pet, PetEnvironment& env);
void handle_step(Pet& pet, PetEnvironment& env);
void peeking_step(Pet& pet, PetEnvironment& env);
void retreating_step(Pet& pet, PetEnvironment& env);

// ---- Idle life (pet_idle.cpp) ----
void choose_idle(Pet& pet, PetEnvironment& env);

// ---- Events (pet_events.cpp) ----
void emit_pose(Pet& pet, PetEnvironment& env, const std::string& name);
void emit_side_pose(Pet& pet, PetEnvironment& env, const std::string& name);
void emit_dock(PetEnvironment& env, Side side, double along);
void emit_handle(PetEnvironment& env, const LastHandle& payload);
void emit_edge(Pet& pet, PetEnvironment& env, double near, std::optional<Side> side, bool dock);
void emit_pet_carry(Pet& pet, PetEnvironment& env);

std::string write_pose_payload(const std::string& act, int8_t dir, double px);
std::string write_dock_payload(Side edge, double along);
std::string write_handle_payload(const LastHandle& handle);
std::string write_edge_payload(std::optional<Side> side, double near, bool dock);
std::string write_pet_carry_payload(const std::optional<LastCarry>& carry);

// ---- Numbers ----
// Rounds half away from zero and saturates into i32 (NaN as 0).
int32_t round_i32(double v);
// Half away from zero, kept as a double; -0 comes out as +0.
double round_half_away(double v);
// Clamp that stays defined when the bounds cross (the lower bound wins).
double clamp_to(double v, double lo, double hi);
double seconds_between(Instant later, Instant earlier);

}  // namespace pluvo::pet

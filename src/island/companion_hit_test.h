#pragma once

// The hit test of both companions: one pass reads the pointer once and decides, together,
// whether the island and the pet window take the mouse, and the island's hover and near.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/app_state.h"
#include "island/companion_flags.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace pluvo {

// Unset differs from both values, so the first pass always applies.
enum class Tri : uint8_t { unset, no, yes };

// The part of the island window a state draws in, physical pixels.
struct ContentRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    double scale = 1;
};

// What the island's geometry needs of the layout: plain numbers, so a pass copies them
// under the state lock without allocating.
struct IslandGeometry {
    Side side = Side::top;
    double shoulder = 10;
    double gap = 0;
    IslandSize collapsed;
    IslandSize peek;
    IslandSize expanded;
};
IslandGeometry island_geometry(const IslandLayout& layout);

ContentRect island_content_rect(const WindowBox& window, const IslandGeometry& geometry, IslandMode mode, double scale);

// The thread's memory between passes.
struct HitState {
    Tri islandInteractive = Tri::unset;
    Tri islandHovered = Tri::unset;
    Tri petInteractive = Tri::unset;
    bool nearArmed = false;
    bool nearSent = false;
    bool resting = false;
    double restX = 0;
    double restY = 0;
    Instant restSince;
    std::optional<uint64_t> islandHandle;
    std::optional<uint64_t> petHandle;
    unsigned handleRetry = 0;
    // A rest on the collapsed pill is being timed: the hover comes by time, not by a move.
    bool restTimed = false;
    // The island is shown or the pet has a window on screen: a warp could change an answer.
    bool companionShown = false;
};

inline constexpr Duration kHitFastPeriod = std::chrono::milliseconds(30);
inline constexpr Duration kHitSlowPeriod = std::chrono::milliseconds(45);
// While the thread sleeps, how often it asks where the pointer is: a warp makes no input event.
inline constexpr std::chrono::milliseconds kWarpCheck{450};
inline constexpr Duration kRestTime = std::chrono::milliseconds(40);
inline constexpr double kRestRadius = 16.0;
inline constexpr double kGripLength = 28.0;
inline constexpr double kPetDesignWidth = 300.0;
inline constexpr double kPetBodyWidth = 136.0;
inline constexpr double kPetBodyHeight = 124.0;

// One pass: reads the pointer once, decides the island's and the pet's input and the
// island's hover and near, applies what changed. Returns how long to wait for the next.
Duration hit_pass(App& app, CompanionFlags& flags, HitState& state);

// Whether the next pass is due by time even when nothing moves: a rest on the pill is being
// timed, or a companion window is still to be found.
bool hit_pass_due(const HitState& state);

// How often the sleeping thread asks for the pointer: only while a companion is shown.
std::optional<std::chrono::milliseconds> hit_warp_check(const HitState& state);

// The pluvo-hit thread's body. While the pointer moves (or a pass is due by time) it passes
// at the pace hit_pass asks for, each to an absolute deadline; when nothing moved during a
// period it sleeps until the pointer moves, a writer of what it reads wakes it, or a warp
// check finds the pointer elsewhere, and passes at once.
[[noreturn]] void run_hit_test(App& app, CompanionFlags& flags);

// Starts the "pluvo-hit" thread; the error text when it cannot start.
std::optional<std::string> start_hit_thread(std::shared_ptr<App> app, CompanionFlags& flags);

}  // namespace pluvo

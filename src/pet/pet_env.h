#pragma once

#include <cstdint>
#include <string>

#include "model/records.h"
#include "platform/clock.h"
#include "platform/desktop.h"

namespace pluvo::pet {

// Everything the pet touches outside its own record goes through this interface, so the
// state machine runs on virtual time in tests. Every call comes from the pet thread; an
// implementation needs no locking of its own beyond what its targets need. No call may
// block on the main thread.
//
// Coordinates are physical pixels of the virtual desktop.

struct Point {
    double x = 0;
    double y = 0;
};

// The work area (pluvo::WorkArea) and the pet window's hit box (pluvo::HitBox; `present`
// false: the hit test's default box over the walking pet's body) are the desktop's types.

class PetEnvironment {
public:
    virtual ~PetEnvironment() = default;

    // ---- Time and chance ----
    virtual Instant now() = 0;
    // One uniform draw in [0, 1) from the pet's random source.
    virtual double random_unit() = 0;

    // ---- Pointer ----
    virtual Point cursor() = 0;
    // The primary button (the right one when the user swapped buttons) is held.
    virtual bool primary_button_down() = 0;

    // ---- Monitors ----
    // The work area and scale of the monitor nearest the point. A failed query gives a
    // zero area with scale 1.0.
    virtual WorkArea work_area_at(double x, double y) = 0;

    // ---- The pet window ----
    // Whether the window "pet" exists.
    virtual bool find_window() = 0;
    // Moves and sizes the window, keeping it above every other window and never
    // activating it. Failures are dropped.
    virtual void set_window_rect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // Shows or hides the window through the main thread; never waits for it.
    virtual void set_visible(bool show) = 0;

    // ---- What the hit test reads ----
    // The process-wide flag that makes the whole pet window take the mouse.
    virtual void set_takes_input(bool on) = 0;
    // The pet's hit box, written under its lock.
    virtual void set_hit_box(const HitBox& box) = 0;

    // ---- The pet page ----
    // Sends one event to the window "pet"; failures are dropped.
    virtual void emit(const std::string& name, const std::string& payload_json) = 0;

    // ---- Settings the pet changes ----
    // Each starts a short-lived thread and returns at once: stores the pet's new side and
    // spot (after a handle drag) ...
    virtual void store_pet_place(Side side, double spot) = 0;
    // ... or stores them, moves the pet to the screen edge and greets from there (after the
    // pet slid off an edge).
    virtual void store_pet_place_and_hello(Side side, double spot) = 0;
};

}  // namespace pluvo::pet

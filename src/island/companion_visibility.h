#pragma once

// What shows of both companions, decided at once under one lock: the island, the pet (whole,
// at the edge or not at all), their reminder peeks, and where the user put the pet.

#include <cstdint>
#include <string>

#include "engine/app_state.h"
#include "island/companions.h"

namespace pluvo {

// Which companions show, from the settings and the full-screen reading. Pure.
struct VisibilityDecision {
    bool islandShown = false;
    PetMode petMode = PetMode::none;
    bool handleMode = false;

    friend bool operator==(const VisibilityDecision&, const VisibilityDecision&) = default;
};
VisibilityDecision decide_visibility(const Settings& settings, const Readings& readings);

// Stores the decision in AppState and acts on what changed only: window jobs on the main
// thread, ShowPet and Tuck to the pet, the pet window shown 0.25 s after a ShowPet true.
// The caller must not hold the state lock.
void update_visibility(App& app, Companions& companions);

// Shows or hides a window by label; a missing window or a failed call is ignored. Main thread.
void show_or_hide_window(Shell& shell, const std::string& label, bool show);

// The payload of pluvo:peek.
struct PeekPayload {
    uint8_t level = 1;
    bool bubble = false;
    bool side = false;
    bool test = false;
    bool hello = false;
};
std::string write_peek_payload(const PeekPayload& payload);
void emit_peek(Shell* shell, const std::string& label, const PeekPayload& payload);

// One reminder peek to the island, the pet or both, as the companions shown allow.
// The caller must not hold the state lock.
void show_peek(App& app, uint8_t level, bool test);

// The pet thread's two ways of storing where the user put the pet; each runs on a thread of
// its own (start_pet_place). The hello variant also turns the walking pet into the edge
// peek and greets from there 0.42 s later.
// Both store through the App's actions.
void store_pet_place(App& app, Side side, double spot);
void store_pet_place_and_hello(App& app, Side side, double spot);
// Starts one of the two on an unnamed thread; the error text when it cannot start.
std::optional<std::string> start_pet_place(App& app, Threads& threads, Side side, double spot, bool hello);

}  // namespace pluvo

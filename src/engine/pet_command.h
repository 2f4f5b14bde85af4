#pragma once

#include <variant>

#include "model/records.h"

namespace pluvo {

// What the pet is told over its channel, one small struct per command with the fields it
// uses. The engine, the island and the app send them, the pet (pet/) carries them out; they
// live here, below all of those, because the App holds the channel's sending end.
namespace pet_command {

// Shows the pet (it walks in) or hides it.
struct Show {
    bool show = false;
    friend bool operator==(const Show&, const Show&) = default;
};
// The user took hold of the pet.
struct Grab {
    friend bool operator==(const Grab&, const Grab&) = default;
};
// The pet's card opened or closed.
struct CardOpen {
    bool open = false;
    friend bool operator==(const CardOpen&, const CardOpen&) = default;
};
// A drink was logged.
struct Drank {
    friend bool operator==(const Drank&, const Drank&) = default;
};
// The mood flags the engine tells the pet about.
struct Sleepy {
    bool on = false;
    friend bool operator==(const Sleepy&, const Sleepy&) = default;
};
struct Hush {
    bool on = false;
    friend bool operator==(const Hush&, const Hush&) = default;
};
struct Thirsty {
    bool on = false;
    friend bool operator==(const Thirsty&, const Thirsty&) = default;
};
// The energy setting changed.
struct Energy {
    PetEnergy energy = PetEnergy::calm;
    friend bool operator==(const Energy&, const Energy&) = default;
};
// A reminder calls the pet to the pointer.
struct Call {
    friend bool operator==(const Call&, const Call&) = default;
};
// Throws the pet with a velocity, pixels per second.
struct Throw {
    double vx = 0.0;
    double vy = 0.0;
    friend bool operator==(const Throw&, const Throw&) = default;
};
// The pet peeks from its screen edge.
struct SidePeek {
    friend bool operator==(const SidePeek&, const SidePeek&) = default;
};
// The peeking pet goes back behind its edge.
struct Retreat {
    friend bool operator==(const Retreat&, const Retreat&) = default;
};
// The stored edge and spot along it changed.
struct Spot {
    Side side = Side::right;
    double spot = 0.0;
    friend bool operator==(const Spot&, const Spot&) = default;
};
// The handle at the screen edge is wanted (or no longer).
struct Tuck {
    bool wanted = false;
    friend bool operator==(const Tuck&, const Tuck&) = default;
};
// A page (re)loaded: the pet sends its pose, dock and handle again.
struct Sync {
    friend bool operator==(const Sync&, const Sync&) = default;
};

}  // namespace pet_command

using PetCommand =
    std::variant<pet_command::Sync, pet_command::Show, pet_command::Grab, pet_command::CardOpen,
                 pet_command::Drank, pet_command::Sleepy, pet_command::Hush, pet_command::Thirsty,
                 pet_command::Energy, pet_command::Call, pet_command::Throw, pet_command::SidePeek,
                 pet_command::Retreat, pet_command::Spot, pet_command::Tuck>;

}  // namespace pluvo

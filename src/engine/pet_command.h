#pragma once

#include <cstdint>

namespace pluvo {

enum class PetCode : uint8_t {
    ShowPet = 0,
    Grab = 1,
    CardOpen = 2,
    Drank = 3,
    Sleepy = 4,
    Hush = 5,
    Thirsty = 6,
    Energy = 7,
    Call = 8,
    Throw = 9,
    SidePeek = 10,
    Retreat = 11,
    Spot = 12,
    Tuck = 13,
    Sync = 14,  // any code above 13 acts as Sync
};

// The pet channel's message: a code, one payload byte and two floats; a code ignores the
// parts it does not use.
struct PetCommand {
    uint8_t code = static_cast<uint8_t>(PetCode::Sync);
    uint8_t payload = 0;
    double a = 0.0;
    double b = 0.0;

    static PetCommand make(PetCode c, uint8_t byte = 0, double first = 0.0, double second = 0.0) {
        return PetCommand{static_cast<uint8_t>(c), byte, first, second};
    }
    PetCode kind() const { return code > 13 ? PetCode::Sync : static_cast<PetCode>(code); }

    friend bool operator==(const PetCommand&, const PetCommand&) = default;
};

}  // namespace pluvo

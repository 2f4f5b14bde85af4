#pragma once

#include <atomic>
#include <mutex>

#include "platform/desktop.h"

namespace pluvo {

// What the companion threads share besides the state lock.
struct CompanionFlags {
    // An island drag runs: nobody else moves the island or switches its input.
    std::atomic<bool> carryActive{false};
    // The whole pet window takes the mouse (carried, handle dragged, side peek, card open).
    std::atomic<bool> petTakesInput{false};
    // Never taken together with the state lock.
    std::mutex petHitBoxMutex;
    // The pet's body in its window, set by the pet thread while the pet is tucked at an edge
    // (then the handle strip).
    HitBox petHitBox;
};

// The program's one set; tests make their own.
inline CompanionFlags& companion_flags() {
    static CompanionFlags flags;
    return flags;
}

inline std::unique_lock<std::mutex> lock_pet_hit_box(CompanionFlags& flags) {
    return std::unique_lock<std::mutex>(flags.petHitBoxMutex);
}

}  // namespace pluvo

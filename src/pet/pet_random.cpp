#include "pet/pet_random.h"

namespace pluvo::pet {

uint64_t pet_seed(int64_t unix_secs, uint32_t nanos) {
    if (unix_secs < 0) return 7;
    // Wraps in 64 bits, as a count of nanoseconds does some centuries from now.
    return static_cast<uint64_t>(unix_secs) * 1'000'000'000ULL + nanos + 1;
}

}  // namespace pluvo::pet

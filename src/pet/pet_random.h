#pragma once

#include <cstdint>

namespace pluvo::pet {

// The xorshift64* generator: small, fast and plenty for choosing what a pet does next.
class Xorshift64Star {
public:
    explicit Xorshift64Star(uint64_t seed) : state_(seed) {}

    // The next 64-bit output.
    uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // A uniform number in [0, 1) from the top 53 bits of the next output.
    double next_unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    uint64_t state() const { return state_; }

private:
    uint64_t state_;
};

// The seed from the wall clock: nanoseconds since 1970 plus one (never zero, which would
// stick the generator at zero), or 7 before 1970.
uint64_t pet_seed(int64_t unix_secs, uint32_t nanos);

}  // namespace pluvo::pet

#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace pluvo {

// double -> integer that never overflows: NaN reads as 0, values beyond the range
// stick to its ends. The fraction is dropped (towards zero).
template <std::integral T>
constexpr T saturate_cast(double v) {
    if (std::isnan(v)) return 0;
    constexpr auto lo = static_cast<double>(std::numeric_limits<T>::min());
    // max() may not be representable as double; compare against 2^bits instead.
    constexpr double hi_excl = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (v <= lo) return std::numeric_limits<T>::min();
    if (v >= hi_excl) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// Integer -> narrower integer, clamped into the target's range.
template <std::integral T, std::integral U>
constexpr T saturate_int(U v) {
    if (std::cmp_less(v, std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (std::cmp_greater(v, std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

// a + b for unsigned 64-bit totals, sticking at the maximum.
constexpr uint64_t saturating_add(uint64_t a, uint64_t b) {
    const uint64_t s = a + b;
    return s < a ? std::numeric_limits<uint64_t>::max() : s;
}

}  // namespace pluvo

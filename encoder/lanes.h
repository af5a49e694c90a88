// Eight 32-bit lanes as one value, for the hot loops whose shape the compiler does not
// vectorise by itself. GCC and clang lower it to whatever the target has (one AVX2 register,
// two SSE2 registers). Comparisons give -1 in the lanes where they hold, 0 elsewhere; they are
// written as signs of differences, since GCC lowers a comparison of eight lanes to scalar code
// on a target without 32-byte vectors.
#pragma once

#include <cstdint>
#include <cstring>

namespace hl::lbrenc {

inline constexpr int kLanes = 8;
using Lanes = int32_t __attribute__((vector_size(4 * kLanes)));

// Loads and stores of eight 32-bit values, signed or not, at any alignment.
template <typename T>
[[gnu::always_inline]] inline Lanes load(const T *p) {
    static_assert(sizeof(T) == 4);
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
[[gnu::always_inline]] inline void store(T *p, Lanes v) {
    static_assert(sizeof(T) == 4);
    std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline Lanes splat(int32_t x) { return Lanes{} + x; }

[[gnu::always_inline]] inline Lanes select(Lanes mask, Lanes yes, Lanes no) { return (yes & mask) | (no & ~mask); }

[[gnu::always_inline]] inline Lanes negative(Lanes v) { return v >> 31; }

// a < b, for lanes whose difference fits 32 bits (always so when a and b have the same sign).
[[gnu::always_inline]] inline Lanes less(Lanes a, Lanes b) { return negative(a - b); }

// In this form GCC finds the AVX2 instruction and does not go scalar without one.
[[gnu::always_inline]] inline Lanes abs(Lanes v) { return v < 0 ? -v : v; }

// table[index] per lane; the indices must lie within the table.
[[gnu::always_inline]] inline Lanes lookup(const int32_t *table, Lanes index) {
    Lanes v;
    for (int l = 0; l < kLanes; ++l) v[l] = table[index[l]];
    return v;
}

// floor(n / d) per lane for 0 <= n < d 2^Bits (d > 0, d 2^(Bits - 1) within 31 bits), by
// shifts and subtractions, since there is no vector division of integers. Where n reaches
// d 2^Bits, or d is 0, the result is some value below 2^Bits.
template <int Bits>
[[gnu::always_inline]] inline Lanes divide(Lanes n, Lanes d) {
    Lanes q{};
    for (int i = Bits - 1; i >= 0; --i) {
        Lanes step = d << i;
        Lanes short_of = less(n, step);  // both are non-negative
        n -= step & ~short_of;
        q = q + q + 1 + short_of;
    }
    return q;
}

}  // namespace hl::lbrenc

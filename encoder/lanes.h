// Eight 32-bit lanes as one value, for the hot loops whose shape the compiler does not
// vectorise by itself. GCC and clang lower it to whatever the target has (one AVX2 register,
// two SSE2 registers). Comparisons give -1 in the lanes where they hold, 0 elsewhere; they are
// written as signs of differences, since GCC lowers a comparison of eight lanes to scalar code
// on a target without 32-byte vectors.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/vector_clones.h"

// A build for the SSE2 baseline alone, with no AVX2 clone beside it: there the hot loops take
// hand-written SSE2 forms of the products that GCC emulates slowly.
#if defined(__SSE2__) && !defined(__AVX2__) && !defined(HL_VECTOR_CLONES_BUILT)
#define HL_LBRENC_SSE2 1
#include <emmintrin.h>
#endif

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

// floor(n / d) per lane for n >= 0 and d > 0 (a d of 0 counts as 1), in double precision:
// the quotient of two integers below 2^31 is within n 2^-53 / d < 1 / d of the true one, which
// is less than its distance to any integer it is not, so truncation finds the floor.
[[gnu::always_inline]] inline Lanes divide(Lanes n, Lanes d) {
    using Wide = double __attribute__((vector_size(8 * kLanes)));
    d = select(less(d, splat(1)), splat(1), d);
    Wide q = __builtin_convertvector(n, Wide) / __builtin_convertvector(d, Wide);
    return __builtin_convertvector(q, Lanes);
}

}  // namespace hl::lbrenc

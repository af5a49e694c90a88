// 32-bit lanes as one value, for the hot loops whose shape the compiler does not vectorise by
// itself. GCC and clang lower it to whatever the target has. Comparisons give -1 in the lanes
// where they hold, 0 elsewhere; they are written as signs of differences, since GCC lowers a
// comparison of eight lanes to scalar code on a target without 32-byte vectors.
#pragma once

#include <cstdint>
#include <cstring>

#include "common/vector_clones.h"

// A build for the SSE2 baseline alone, with no AVX2 clone beside it: there the hot loops take
// hand-written SSE2 forms of the products that GCC emulates slowly.
#if defined(__SSE2__) && !defined(__AVX2__) && !defined(HL_HAS_VECTOR_CLONES)
#define HL_LBRENC_SSE2 1
#include <emmintrin.h>
#endif

namespace hl::lbrenc {

using Lanes4 = int32_t __attribute__((vector_size(16)));
using Lanes8 = int32_t __attribute__((vector_size(32)));

// Loops of any width take eight lanes, one AVX2 register, or on SSE2 alone four: GCC moves
// wider vectors through memory there.
#ifdef HL_LBRENC_SSE2
inline constexpr int kLanes = 4;
using Lanes = Lanes4;
#else
inline constexpr int kLanes = 8;
using Lanes = Lanes8;
#endif

// Loads and stores of 32-bit values, signed or not, at any alignment.
template <typename V = Lanes, typename T>
[[gnu::always_inline]] inline V load(const T *p) {
    static_assert(sizeof(T) == 4);
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T, typename V>
[[gnu::always_inline]] inline void store(T *p, V v) {
    static_assert(sizeof(T) == 4);
    std::memcpy(p, &v, sizeof v);
}

template <typename V = Lanes>
[[gnu::always_inline]] inline V splat(int32_t x) {
    return V{} + x;
}

template <typename V>
[[gnu::always_inline]] inline V select(V mask, V yes, V no) {
    return (yes & mask) | (no & ~mask);
}

template <typename V>
[[gnu::always_inline]] inline V negative(V v) {
    return v >> 31;
}

// a < b, for lanes whose difference fits 32 bits (always so when a and b have the same sign).
template <typename V>
[[gnu::always_inline]] inline V less(V a, V b) {
    return negative(a - b);
}

// In this form GCC finds the AVX2 instruction and does not go scalar without one.
template <typename V>
[[gnu::always_inline]] inline V abs(V v) {
    return v < 0 ? -v : v;
}

// table[index] per lane; the indices must lie within the table.
template <typename V>
[[gnu::always_inline]] inline V lookup(const int32_t *table, V index) {
#ifdef HL_LBRENC_SSE2
    // Indices through memory and the values built from a plain array: GCC's lane-by-lane
    // inserts without SSE4.1 cost more than that.
    int32_t at[sizeof(V) / 4], value[sizeof(V) / 4];
    std::memcpy(at, &index, sizeof at);
    for (unsigned l = 0; l < sizeof(V) / 4; ++l) value[l] = table[at[l]];
    V v;
    std::memcpy(&v, value, sizeof v);
#else
    V v;
    for (unsigned l = 0; l < sizeof v / 4; ++l) v[l] = table[index[l]];
#endif
    return v;
}

// The lanes in reverse order.
[[gnu::always_inline]] inline Lanes reversed(Lanes v) {
#ifdef HL_LBRENC_SSE2
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
#else
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
#endif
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

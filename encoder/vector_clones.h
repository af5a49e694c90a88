// Hot loops are built twice, for AVX2 and for the baseline, and the loader picks the one the
// processor runs: the same integer results, with wider vectors where there are any.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define HL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define HL_VECTOR_CLONES
#endif

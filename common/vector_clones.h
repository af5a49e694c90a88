// Hot loops are built twice, for AVX2 and for the baseline, and the loader picks the one the
// processor runs: the same integer results, with wider vectors where there are any. The
// encoder and the LBR decoder share this one switch. Sanitizer builds go without clones: their
// resolvers run while the libraries load, before the sanitizer's runtime can serve them.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(HL_NO_VECTOR_CLONES) && \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define HL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
// Code that has a hand-written form for the baseline alone asks this.
#define HL_HAS_VECTOR_CLONES 1
#else
#define HL_VECTOR_CLONES
#endif

// Fixed-point polyphase synthesis: 32 subband samples in, 32 PCM samples out.
#pragma once

#include <cstdint>

#include "common/vector_clones.h"

// The window multiplies whole 32-bit values where vectors can (AVX2 clones, SSE4.1,
// other architectures); the x86-64 baseline has no 32-bit vector multiply, so there it
// runs on 16-bit halves through the baseline's 16-bit multiply-add.
#if defined(HL_HAS_VECTOR_CLONES) || defined(__SSE4_1__) || !defined(__x86_64__)
#define HL_LBR_WINDOW_32 1
#endif

namespace hl::lbr {

// Integer tables of the filter bank, computed once per process.
struct SynthesisTables {
    // 1 / (2 cos(pi (2k + 1) / 4N)) in 1/65536 units for N = 16, 8, 4, 2, 1.
    int32_t dct[31];
    // -D[i] * 4096 rounded half away from zero; the minus makes the output
    // the negative of the standard filter bank's, as the format defines it.
    int32_t window[512];
    // The same in 16 bits (|D[i]| < 1.15, so every value is within +-4710), the even
    // and the odd tap of each pair side by side: [j][2n] = window[64 j + n] and
    // [j][2n + 1] = window[64 j + 32 + n].
    alignas(16) int16_t window_pairs[8][64];
};

// Builds the tables on the first call; later calls (from any thread) wait for that one.
void build_synthesis_tables();

// The unnormalised 32-point DCT-II, X[k] = sum S[n] cos(pi (2n + 1) k / 64),
// by Lee's recursion with the integer constants of the tables.
void dct32(const int16_t *subband, int32_t *out);

// The filter memory: the 16 latest slots, each kept as the 64-value vector
// of the standard's FIFO so that the windowing reads it in order.
class SynthesisFilter {
public:
    // One time slot: 32 subband samples to 32 PCM samples, clipped to +-32767.
    void run_slot(const int16_t *subband, int16_t *pcm);

private:
#ifdef HL_LBR_WINDOW_32
    int32_t ring_[16][64] = {};
#else
    // Each value v as its low 16 bits, signed, and the 16 above: v = high * 65536 + low
    // (mod 2^32). Slot k is kept beside the slot before it, as the window pairs them:
    // [k][2n] holds V[n] of slot k and [k][2n + 1] V[32 + n] of slot k + 1.
    alignas(16) int16_t pairs_low_[16][64] = {};
    alignas(16) int16_t pairs_high_[16][64] = {};
    alignas(16) int16_t older_low_[32] = {};  // V[32..63] of the newest slot
    alignas(16) int16_t older_high_[32] = {};
#endif
    int newest_ = 0;
};

}  // namespace hl::lbr

// Fixed-point polyphase synthesis: 32 subband samples in, 32 PCM samples out.
#pragma once

#include <cstdint>

namespace hl::lbr {

// Integer tables of the filter bank, computed once per process.
struct SynthesisTables {
    // 1 / (2 cos(pi (2k + 1) / 4N)) in 1/65536 units for N = 16, 8, 4, 2, 1.
    int32_t dct[31];
    // -D[i] * 4096 rounded half away from zero; the minus makes the output
    // the negative of the standard filter bank's, as the format defines it.
    int32_t window[512];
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
    int32_t ring_[16][64] = {};
    int newest_ = 0;
};

}  // namespace hl::lbr

// The analysis half of the polyphase filter bank: 32 samples in, 32 subband values out.
#pragma once

#include <array>
#include <cstdint>

#include "common/lbr_format.h"

namespace hl::lbrenc {

inline constexpr int kSubbands = LBR_BANDS;
inline constexpr int kSlots = LBR_SLOTS;
inline constexpr int kFrameSamples = LBR_FRAME_SAMPLES;
static_assert(kSubbands * kSlots == kFrameSamples);

class AnalysisFilterBank {
public:
    void reset();

    // Filters one frame of 384 samples into 12 slots of 32 subband values, each the value of
    // the standard's filter bank times 4096 (a full-scale sine at a band centre reaches about
    // 2^27). The filter keeps the last 512 samples as its memory.
    void analyse(const int16_t *samples, int32_t (&out)[kSlots][kSubbands]);

private:
    static constexpr int kMemory = 512;
    std::array<int16_t, kMemory + kFrameSamples> history_{};  // oldest first
};

}  // namespace hl::lbrenc

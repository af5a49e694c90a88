// The LBR frame coder: filter bank, scale factors, psychoacoustic measure, greedy bit
// allocation to the frame's byte budget, quantisation and packing into one frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "encoder/filter_bank.h"
#include "encoder/psychoacoustic.h"

namespace hl::lbrenc {

// Samples one frame reads from its start position: the measure looks at the first 448,
// the filter bank takes the 384 that begin 288 samples in.
inline constexpr int kFilterOffset = 288;
inline constexpr int kFrameSpan = kFilterOffset + kFrameSamples;
// No frame reaches this size, trailer included.
inline constexpr int kMaxFrameBytes = 256;

class FrameCoder {
public:
    // Rate-dependent tables (band limit, allocation bias, budget) for `kbps` and the
    // scale-factor spread; clears the filter bank and the measure's history.
    void configure(int kbps, int sf_spread);

    // Builds the measure's tables from the two data files' contents (see PsychoacousticMeasure).
    bool load_tables(std::span<const uint8_t> partition_file, std::span<const uint8_t> threshold_file);

    // Codes the frame whose kFrameSpan samples start at `samples`; returns its length in
    // bytes, the frame itself being `frame()`.
    int code(const int16_t *samples);
    const uint8_t *frame() const { return frame_.data(); }

private:
    void scale_factors();
    void allocate(const int16_t (&smr)[kBands]);
    int pack();

    int budget_bytes_ = 0;
    int coded_bands_ = 0;
    int sf_spread_ = 0;
    std::array<int16_t, kSubbands> bias_{};

    AnalysisFilterBank filter_bank_;
    PsychoacousticMeasure measure_;

    int32_t subband_[kSlots][kSubbands]{};
    std::array<uint8_t, kSubbands> scale_index_{};
    std::array<uint8_t, kSubbands> code_{};
    std::array<uint8_t, kMaxFrameBytes> frame_{};
};

}  // namespace hl::lbrenc

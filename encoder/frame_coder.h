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
// The largest frame at a rate: the allocation spends at most the budget's bits (side
// information included), but the 3-level code may take 7 bits more than its estimate in each of
// the 25 coded bands, 22 bytes in all.
constexpr int worst_frame_bytes(int kbps) { return 6 * kbps + 22; }
// No frame reaches this size, trailer included, at any rate an encoder accepts.
inline constexpr int kMaxFrameBytes = 256;

class FrameCoder {
public:
    // Rate-dependent tables (band limit, allocation bias, budget) for `kbps` and the
    // scale-factor spread; clears the filter bank and the measure's history.
    void configure(int kbps, int sf_spread);

    // Measures with `tables` (shared, read-only) from a history of silence.
    void use_tables(std::shared_ptr<const MeasureTables> tables) { measure_.use(std::move(tables)); }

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

#include "encoder/frame_coder.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "common/lbr_format.h"
#include "encoder/bit_writer.h"
#include "common/vector_clones.h"

namespace hl::lbrenc {

namespace {

// Signal-to-noise ratio of each class in 1/100 dB, and its bits per band and frame (twelve
// samples and a 5-bit scale factor; the 3-level entry is an estimate of its variable code).
constexpr int kClassSnr[LBR_CLASSES] = {0, 700, 1100, 1600, 2084, 2528, 3159, 3775};
constexpr int kClassBits[LBR_CLASSES] = {0, 22, 33, 41, 45, 53, 67, 77};
constexpr int kStepCostNever = 29999;

constexpr int kFrameOverheadBits = 64;
constexpr int kScaleIndexLimit = 47;
constexpr int kMaxScaleBase = 31;
constexpr int16_t kFinished = 32000;
constexpr int16_t kEnoughAboveMask = 1000;

constexpr int kBiasTable[12] = {0, 0, 100, 200, 400, 400, 400, 400, 600, 600, 600, 600};
constexpr int kBiasHighBands = 1000;

// The highest allocation code of a band.
int top_code(int band) { return (1 << lbr_allocation_bits(band)) - 1; }

struct ClassTables {
    int64_t threshold[64];                  // T(i) = round(2^28 2^(-i/3)), T(63) = -1
    unsigned __int128 reciprocal[63];       // ceil(2^64 / (2 T(i)))
    uint8_t triple_code[LBR_TRIPLE_CODES];  // the 3-level code by (v0 + 1) + 3 (v1 + 1) + 9 (v2 + 1)
    uint8_t triple_length[LBR_TRIPLE_CODES];

    ClassTables() {
        for (int i = 0; i < 63; ++i) {
            threshold[i] = std::llround(std::ldexp(std::exp2(-i / 3.0), 28));
            unsigned __int128 d = 2 * static_cast<unsigned __int128>(threshold[i]);
            reciprocal[i] = ((static_cast<unsigned __int128>(1) << 64) / d) + 1;
        }
        threshold[63] = -1;
        const LbrTripleCode *codes = lbr_triple_codes();
        for (int i = 0; i < LBR_TRIPLE_CODES; ++i) {
            const int8_t *v = codes[i].values;
            int t = (v[0] + 1) + 3 * (v[1] + 1) + 9 * (v[2] + 1);
            triple_code[t] = codes[i].bits;
            triple_length[t] = codes[i].length;
        }
    }
};

const ClassTables kClassTables;

// Quantised value of x in a band of `levels` levels and scale index k: round(levels x / 2T)
// with halves away from zero, limited to the class's range.
int quantise(int32_t x, int levels, int k) {
    uint64_t magnitude = static_cast<uint64_t>(std::abs(static_cast<int64_t>(x)));
    uint64_t numerator = levels * magnitude + static_cast<uint64_t>(kClassTables.threshold[k]);
    auto q = static_cast<int>(std::min<uint64_t>((numerator * kClassTables.reciprocal[k]) >> 64, (levels - 1) / 2));
    return x < 0 ? -q : q;
}

}  // namespace

void FrameCoder::configure(int kbps, int sf_spread) {
    int rate = std::clamp(kbps, 4, 32);
    budget_bytes_ = kbps * 6;
    coded_bands_ = rate <= 10 ? 21 : std::min(rate + 11, 26);
    sf_spread_ = std::clamp(sf_spread, 0, 31);
    int factor = std::clamp(16 - rate, 0, 8);
    for (int b = 0; b < kSubbands; ++b)
        bias_[b] = static_cast<int16_t>(factor * (b < 12 ? kBiasTable[b] : kBiasHighBands) / 8);
    filter_bank_.reset();
    measure_.reset();
}

int FrameCoder::code(const int16_t *samples) {
    filter_bank_.analyse(samples + kFilterOffset, subband_);
    scale_factors();
    int16_t smr[kBands];
    measure_.measure(samples, smr);
    smr[0] = kNoEnergy;
    allocate(smr);
    return pack();
}

HL_VECTOR_CLONES void FrameCoder::scale_factors() {
    const int64_t *t = kClassTables.threshold;
    int32_t peak[kSubbands] = {};
    for (auto &slot : subband_)
        for (int b = 0; b < kSubbands; ++b) peak[b] = std::max(peak[b], std::abs(slot[b]));  // never INT32_MIN
    for (int b = 0; b < coded_bands_; ++b) {
        // The smallest k with T(k + 1) <= m. With m's top bit at position p, k is at least
        // 3 (27 - p) - 1, and a few steps from there find it.
        int64_t m = peak[b];
        int top = m == 0 ? -1 : std::bit_width(static_cast<uint32_t>(m)) - 1;
        int k = std::clamp(3 * (27 - top) - 1, 0, 62);
        while (k < 62 && t[k + 1] > m) ++k;
        scale_index_[b] = static_cast<uint8_t>(k);
    }
}

HL_VECTOR_CLONES void FrameCoder::allocate(const int16_t (&smr)[kBands]) {
    code_.fill(0);
    // Bands beyond the limit hold the largest value, so the search can run over all 32.
    int16_t value[kSubbands];
    std::fill(std::begin(value), std::end(value), INT16_MAX);
    std::copy(smr, smr + coded_bands_, value);
    int budget = 8 * budget_bytes_ - 8 - kFrameOverheadBits;
    for (;;) {
        // the smallest value, then the lowest band that holds it
        int16_t chosen = INT16_MAX;
        for (int16_t v : value) chosen = std::min(chosen, v);
        int best = 0;
        while (value[best] != chosen) ++best;
        int current = code_[best];
        int cost = current < top_code(best) ? kClassBits[current + 1] - kClassBits[current] : kStepCostNever;
        budget -= cost;
        if (budget < 0) {
            budget += cost;
            if (budget < 4 || chosen >= kFinished) break;
            value[best] = kFinished;
            continue;
        }
        if (chosen > kEnoughAboveMask) break;
        code_[best] = static_cast<uint8_t>(current + 1);
        value[best] = static_cast<int16_t>(chosen + kClassSnr[current + 1] - kClassSnr[current] + bias_[best]);
    }
    code_[0] = 0;
}

int FrameCoder::pack() {
    int base = 99;
    for (int b = LBR_FIRST_CODED_BAND; b <= LBR_LAST_CODED_BAND; ++b)
        if (code_[b] != 0) base = std::min<int>(base, scale_index_[b]);
    base = std::min(base, kMaxScaleBase);
    int limit = std::min(base + sf_spread_, kScaleIndexLimit);
    for (int b = LBR_FIRST_CODED_BAND; b <= LBR_LAST_CODED_BAND; ++b)
        if (code_[b] != 0 && scale_index_[b] > limit) code_[b] = 0;

    BitWriter out(frame_.data() + 1, frame_.size() - 1);
    for (int b = LBR_FIRST_CODED_BAND; b <= LBR_LAST_CODED_BAND; ++b) out.put(code_[b], lbr_allocation_bits(b));
    out.put(static_cast<uint32_t>(base), LBR_SCALE_BITS);
    for (int b = LBR_FIRST_CODED_BAND; b <= LBR_LAST_CODED_BAND; ++b)
        if (code_[b] != 0) out.put(static_cast<uint32_t>(scale_index_[b] - base), LBR_SCALE_BITS);
    for (int granule = 0; granule < LBR_GRANULES; ++granule) {
        for (int b = LBR_FIRST_CODED_BAND; b <= LBR_LAST_CODED_BAND; ++b) {
            int cls = code_[b];
            if (cls == 0) continue;
            int levels = lbr_class_levels(cls);
            int half = (levels - 1) / 2;
            int c[3];
            for (int s = 0; s < 3; ++s) c[s] = quantise(subband_[3 * granule + s][b], levels, scale_index_[b]) + half;
            if (levels == 3) {
                int t = c[0] + 3 * c[1] + 9 * c[2];
                out.put(kClassTables.triple_code[t], kClassTables.triple_length[t]);
            } else if (int group = lbr_group_bits(cls); group != 0) {
                out.put(static_cast<uint32_t>(c[0] + levels * c[1] + levels * levels * c[2]), group);
            } else {
                for (int v : c) out.put(static_cast<uint32_t>(v), lbr_plain_bits(cls));
            }
        }
    }
    int length = 1 + static_cast<int>(out.finish());
    frame_[0] = static_cast<uint8_t>(length);
    return length;
}

}  // namespace hl::lbrenc

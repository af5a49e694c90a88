/*
 * Decodes an LBR frame in two stages: parse_frame unpacks and dequantises the bits into subband_,
 * then decode runs each slot of that store through the synthesis filter. The fields have no
 * markers between them, so the reads must keep the stream's order: allocations, base scale, one
 * scale offset per coded band, then the sample codes by granule. subband_ is rebuilt for every
 * frame, while the filter's memory carries on into the next.
 */
#include "decoder/lbr/lbr_core.h"

#include "decoder/lbr/bit_reader.h"

#include <cstring>

namespace hl::lbr {
namespace {

struct BandCoding {
    QuantClass quant;
    uint8_t shift;
    uint16_t step;
};

// Reads the code of one band for one granule into three quantised values.
inline Triple read_triple(BitReader &bits, QuantClass quant) {
    switch (quant) {
    case QuantClass::L3: {
        // The code's length is known only after the lookup, so six bits are peeked and just the
        // entry's own length is consumed.
        const VlcEntry &entry = kThreeLevelCode[bits.peek(6)];
        bits.skip(entry.length);
        return entry.values;
    }
    case QuantClass::L5: return kFiveLevelGroups[bits.read(lbr_group_bits(static_cast<int>(quant)))];
    case QuantClass::L9: return kNineLevelGroups[bits.read(lbr_group_bits(static_cast<int>(quant)))];
    default: {
        // Plain codes: n = 3, 4, 5 or 6 bits per sample, offset 2^(n-1) - 1.
        const int n = lbr_plain_bits(static_cast<int>(quant));
        const uint32_t word = bits.read(3 * n);
        const uint32_t mask = (1u << n) - 1;
        const int offset = (1 << (n - 1)) - 1;
        // The first sample sits in the highest bits. With n = 3 the offset is 3, so a field of 0
        // becomes -3 and 6 becomes 3.
        return {{static_cast<int8_t>(static_cast<int>(word >> (2 * n)) - offset),
                 static_cast<int8_t>(static_cast<int>((word >> n) & mask) - offset),
                 static_cast<int8_t>(static_cast<int>(word & mask) - offset)}};
    }
    }
}

// Dequantised values beyond 16 bits saturate: a wrapped value would be a
// full-scale click of the wrong sign.
inline int16_t dequantise(int q, const BandCoding &coding) {
    // The shift rounds toward minus infinity: step 18725 with shift 1 turns q = 1 into 9362 but q
    // = -1 into -9363.
    const int32_t value = (q * static_cast<int32_t>(coding.step)) >> coding.shift;
    return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

}  // namespace

void LbrCore::setup() { std::memset(subband_, 0, sizeof subband_); }

void LbrCore::reset() { *this = LbrCore{}; }

void LbrCore::parse_frame(const uint8_t *frame, int length) {
    BitReader bits(frame + 1, length - 1);

    BandCoding coding[kCodedBands] = {};
    int coded[kCodedBands];
    int coded_count = 0;
    for (int band = LBR_FIRST_CODED_BAND; band <= LBR_LAST_CODED_BAND; ++band) {
        const QuantClass quant = class_of_allocation(bits.read(lbr_allocation_bits(band)));
        coding[band].quant = quant;
        if (quant != QuantClass::None) coded[coded_count++] = band;
    }
    const uint32_t base = bits.read(LBR_SCALE_BITS);
    for (int i = 0; i < coded_count; ++i) {
        BandCoding &band = coding[coded[i]];
        const ClassInfo &info = kClassInfo[static_cast<int>(band.quant)];
        const uint32_t scale = kScaleFactors[base + bits.read(LBR_SCALE_BITS)];
        // The largest case, 21845 * 26008 >> 14 = 34676, fits uint16_t but not int16_t.
        band.step = static_cast<uint16_t>((info.multiplier * scale) >> 14);
        band.shift = info.shift;
    }

    // Only coded bands are written below; without this the others would replay the last frame.
    std::memset(subband_, 0, sizeof subband_);
    for (int granule = 0; granule < kGranules; ++granule) {
        // A granule spans three consecutive slots, so granule 2 fills slots 6 to 8.
        int16_t(*slots)[kBands] = subband_ + 3 * granule;
        for (int i = 0; i < coded_count; ++i) {
            const int band = coded[i];
            const Triple t = read_triple(bits, coding[band].quant);
            for (int s = 0; s < 3; ++s) slots[s][band] = dequantise(t.q[s], coding[band]);
        }
    }
}

FrameReport LbrCore::decode(const uint8_t *frame, void *pcm) {
    const int length = frame[0];
    // The length counts its own byte, so 1 means no payload. A 0 is handled alike and reported as
    // 1 consumed, which keeps a caller moving forward.
    if (length <= 1) {
        std::memset(subband_, 0, sizeof subband_);
    } else {
        parse_frame(frame, length);
    }
    auto *out = static_cast<uint8_t *>(pcm);
    for (int slot = 0; slot < kSlots; ++slot) {
        int16_t samples[kBands];
        filter_.run_slot(subband_[slot], samples);
        std::memcpy(out + slot * sizeof samples, samples, sizeof samples);
    }
    return {length <= 1 ? 1 : length, kFrameOutputBytes};
}

}  // namespace hl::lbr

// The decoder's tables of the LBR bit stream, built from the format's own
// (lbr_format.h): quantiser classes, the 3-level code as a lookup, the grouped
// codes and the scale factors.
#pragma once

#include <array>
#include <cstdint>

#include "common/lbr_format.h"

namespace hl::lbr {

inline constexpr int kBands = LBR_BANDS;
inline constexpr int kCodedBands = LBR_LAST_CODED_BAND + 1;  // bands 0..25; band 0 is never coded
inline constexpr int kSlots = LBR_SLOTS;
inline constexpr int kGranules = LBR_GRANULES;
inline constexpr int kSamplesPerFrame = LBR_FRAME_SAMPLES;
static_assert(kBands * kSlots == kSamplesPerFrame);
inline constexpr int kFrameOutputBytes = kSamplesPerFrame * 2;

// Quantiser classes in allocation-code order; None carries no samples.
enum class QuantClass : uint8_t { None, L3, L5, L7, L9, L15, L31, L63 };

struct ClassInfo {
    uint16_t multiplier;  // round(2^(16 + shift) / levels)
    uint8_t shift;
};

inline constexpr std::array<ClassInfo, 8> kClassInfo = {{
    {0, 0},
    {21845, 0},
    {13107, 0},
    {18725, 1},
    {14564, 1},
    {17476, 2},
    {16913, 3},
    {16644, 4},
}};

// The allocation code selects the class directly in every group (groups 2..4
// only reach codes 0..3).
constexpr QuantClass class_of_allocation(uint32_t code) { return static_cast<QuantClass>(code); }

// Three quantised values of one band and granule, in time order.
struct Triple {
    int8_t q[3];
};

// 3-level code: indexed by the next six bits.
struct VlcEntry {
    uint8_t length;
    Triple values;
};
extern const std::array<VlcEntry, 64> kThreeLevelCode;

// Grouped codes: indexed by the code word; entries from N^3 up repeat the first ones.
extern const std::array<Triple, 128> kFiveLevelGroups;
extern const std::array<Triple, 1024> kNineLevelGroups;

// Scale-factor values in 1/16384 units, index 0..63 (index 0 is silence).
extern const std::array<uint16_t, 64> kScaleFactors;

}  // namespace hl::lbr

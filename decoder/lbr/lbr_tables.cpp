/*
 * Expands the format's codes and scale factors into constant lookup tables, so that parsing a
 * frame needs an array read where it would otherwise search or divide.
 */
#include "decoder/lbr/lbr_tables.h"

#include <cmath>

namespace hl::lbr {
namespace {

std::array<VlcEntry, 64> make_three_level_code() {
    std::array<VlcEntry, 64> table{};
    const LbrTripleCode *codes = lbr_triple_codes();
    for (int i = 0; i < LBR_TRIPLE_CODES; ++i) {
        const LbrTripleCode &word = codes[i];
        // Every 6-bit window that starts with the code word decodes to it.
        const int spare = 6 - word.length;
        // A 4-bit word 1010 would leave two spare bits and fill entries 40 to 43.
        const int first = word.bits << spare;
        const Triple values{{word.values[0], word.values[1], word.values[2]}};
        for (int k = 0; k < (1 << spare); ++k) table[first + k] = {word.length, values};
    }
    return table;
}

template <int Levels, size_t Size>
constexpr std::array<Triple, Size> make_groups() {
    std::array<Triple, Size> table{};
    constexpr int cube = Levels * Levels * Levels;
    constexpr int offset = (Levels - 1) / 2;
    for (size_t g = 0; g < Size; ++g) {
        // The remainder makes spare code words wrap, so 125 acts as 0 with five levels. The base-N
        // digits then come lowest first: 38 has digits 3, 2, 1 and yields 1, 0, -1.
        const int k = static_cast<int>(g) % cube;
        table[g] = {{static_cast<int8_t>(k % Levels - offset), static_cast<int8_t>((k / Levels) % Levels - offset),
                     static_cast<int8_t>(k / (Levels * Levels) - offset)}};
    }
    return table;
}

std::array<uint16_t, 64> make_scale_factors() {
    std::array<uint16_t, 64> table{};
    for (int i = 1; i < 64; ++i) {
        // Three index steps halve the value: 3 gives 16384 and 6 gives 8192. From 49 on it rounds
        // to 0 and is raised to 1, leaving index 0 as the only silent entry.
        const double value = std::round(16384.0 * std::exp2((3 - i) / 3.0));
        table[i] = static_cast<uint16_t>(value < 1.0 ? 1.0 : value);
    }
    return table;
}

}  // namespace

const std::array<VlcEntry, 64> kThreeLevelCode = make_three_level_code();
const std::array<Triple, 128> kFiveLevelGroups = make_groups<5, 128>();
const std::array<Triple, 1024> kNineLevelGroups = make_groups<9, 1024>();
const std::array<uint16_t, 64> kScaleFactors = make_scale_factors();

}  // namespace hl::lbr

#include "decoder/lbr/lbr_tables.h"

#include <cmath>

namespace hl::lbr {
namespace {

// The 3-level code words with their triples, as the bit stream defines them.
struct CodeWord {
    uint8_t bits;
    uint8_t length;
    Triple values;
};

constexpr CodeWord kCodeWords[] = {
    {0b00, 2, {{0, 0, 0}}},        {0b01000, 5, {{0, 0, 1}}},   {0b01001, 5, {{1, 0, 0}}},
    {0b01010, 5, {{-1, 0, 0}}},    {0b01011, 5, {{0, -1, 0}}},  {0b01100, 5, {{0, 0, -1}}},
    {0b01101, 5, {{0, 1, 0}}},     {0b01110, 5, {{-1, 0, 1}}},  {0b01111, 5, {{1, 0, -1}}},
    {0b10000, 5, {{1, -1, 0}}},    {0b10001, 5, {{0, -1, 1}}},  {0b10010, 5, {{0, 1, 1}}},
    {0b10011, 5, {{-1, -1, 0}}},   {0b10100, 5, {{-1, 1, 0}}},  {0b10101, 5, {{1, 1, 0}}},
    {0b10110, 5, {{1, -1, 1}}},    {0b10111, 5, {{-1, 1, -1}}}, {0b11000, 5, {{0, 1, -1}}},
    {0b11001, 5, {{0, -1, -1}}},   {0b11010, 5, {{-1, -1, -1}}}, {0b11011, 5, {{1, 1, 1}}},
    {0b11100, 5, {{-1, 0, -1}}},   {0b11101, 5, {{1, 0, 1}}},   {0b111100, 6, {{1, 1, -1}}},
    {0b111101, 6, {{-1, 1, 1}}},   {0b111110, 6, {{1, -1, -1}}}, {0b111111, 6, {{-1, -1, 1}}},
};

constexpr std::array<VlcEntry, 64> make_three_level_code() {
    std::array<VlcEntry, 64> table{};
    for (const CodeWord &word : kCodeWords) {
        // Every 6-bit window that starts with the code word decodes to it.
        const int spare = 6 - word.length;
        const int first = word.bits << spare;
        for (int i = 0; i < (1 << spare); ++i) table[first + i] = {word.length, word.values};
    }
    return table;
}

template <int Levels, size_t Size>
constexpr std::array<Triple, Size> make_groups() {
    std::array<Triple, Size> table{};
    constexpr int cube = Levels * Levels * Levels;
    constexpr int offset = (Levels - 1) / 2;
    for (size_t g = 0; g < Size; ++g) {
        const int k = static_cast<int>(g) % cube;
        table[g] = {{static_cast<int8_t>(k % Levels - offset),
                     static_cast<int8_t>((k / Levels) % Levels - offset),
                     static_cast<int8_t>(k / (Levels * Levels) - offset)}};
    }
    return table;
}

std::array<uint16_t, 64> make_scale_factors() {
    std::array<uint16_t, 64> table{};
    for (int i = 1; i < 64; ++i) {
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

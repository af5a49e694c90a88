#include "decoder/lbr/lbr_core.h"

#include "tests/decoder/lbr_frame_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace hl::lbr {
namespace {

using test::Band;
using test::build_frame;
using Pcm = std::array<int16_t, kSamplesPerFrame>;

class LbrCoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LbrCore::build_tables(); }

    Pcm decode(const std::vector<uint8_t> &frame, FrameReport *report = nullptr) {
        Pcm pcm{};
        const FrameReport r = core_.decode(frame.data(), pcm.data());
        if (report != nullptr) *report = r;
        return pcm;
    }

    LbrCore core_;
};

// A loud frame: every band coded with 63 (bands 1..6) or 7 levels at unity,
// random codes, so the synthesis memory is far from zero afterwards.
std::vector<uint8_t> loud_frame(unsigned seed) {
    std::mt19937 rng(seed);
    test::BitWriter w;
    for (int b = 1; b <= 25; ++b) w.put(3, b <= 6 ? 3 : 2);
    w.put(3, 5);
    for (int b = 1; b <= 25; ++b) w.put(0, 5);
    for (int g = 0; g < 4; ++g) {
        for (int b = 1; b <= 25; ++b) w.put(rng() & 0x1FF, 9);
    }
    return w.frame();
}

bool all_zero(const int16_t *begin, const int16_t *end) {
    return std::all_of(begin, end, [](int16_t s) { return s == 0; });
}

TEST_F(LbrCoreTest, EmptyFramesRingDownToExactSilence) {
    for (uint8_t length : {0, 1}) {
        decode(loud_frame(length));
        FrameReport report{};
        const Pcm first = decode({length}, &report);
        EXPECT_EQ(report.bytes_consumed, 1);
        EXPECT_EQ(report.bytes_written, 768);
        EXPECT_FALSE(all_zero(first.begin(), first.end())) << "the filter memory rings out";
        const Pcm second = decode({length});
        // 16 slots after the last coded one the 512-sample window holds only zeros.
        EXPECT_TRUE(all_zero(second.begin() + 15 * 32 - 384, second.end()));
        const Pcm third = decode({length});
        EXPECT_TRUE(all_zero(third.begin(), third.end()));
    }
}

TEST_F(LbrCoreTest, AllZeroFrameCountsItsBytesAndDecodesLikeAnEmptyOne) {
    const std::vector<uint8_t> zero_frame(9, 0);
    std::vector<uint8_t> nine = zero_frame;
    nine[0] = 9;
    LbrCore other;
    decode(loud_frame(7));
    Pcm empty_out{};
    other.decode(loud_frame(7).data(), empty_out.data());
    other.decode(std::vector<uint8_t>{1}.data(), empty_out.data());
    FrameReport report{};
    const Pcm zero_out = decode(nine, &report);
    EXPECT_EQ(report.bytes_consumed, 9);
    EXPECT_EQ(zero_out, empty_out);
    for (const auto &slot : core_.subband_samples()) EXPECT_TRUE(all_zero(slot, slot + kBands));
}

struct DequantCase {
    const char *name;
    int band;
    Band coding;
    uint32_t base;
    std::array<int16_t, 3> expected;  // the samples of each granule
};

// By name: the default print shows the name's pointer, which changes from build to build.
void PrintTo(const DequantCase &c, std::ostream *os) { *os << c.name; }

class DequantisationTest : public LbrCoreTest, public ::testing::WithParamInterface<DequantCase> {};

TEST_P(DequantisationTest, SamplesOfTheBand) {
    const DequantCase &c = GetParam();
    decode(build_frame({{c.band, c.coding}}, c.base));
    const auto &store = core_.subband_samples();
    for (int slot = 0; slot < kSlots; ++slot) {
        for (int band = 0; band < kBands; ++band) {
            const int16_t expected = band == c.band ? c.expected[slot % 3] : 0;
            ASSERT_EQ(store[slot][band], expected) << "slot " << slot << " band " << band;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, DequantisationTest,
    ::testing::Values(
        // Unity scale factor, 3 levels, +1 +1 +1: step 21845.
        DequantCase{"three_levels_unity", 1, {1, 0, 0b11011, 5}, 3, {21845, 21845, 21845}},
        DequantCase{"three_levels_six_bit_word", 4, {1, 3, 0b111110, 6}, 0, {21845, -21845, -21845}},
        // Base 31 + delta 31: index 62, value 1, step 1.
        DequantCase{"smallest_scale_factor", 2, {1, 31, 0b11011, 5}, 31, {1, 1, 1}},
        // Index 0: the band spends bits but decodes to zeros.
        DequantCase{"zero_scale_factor", 3, {4, 0, 0x3FF, 10}, 0, {0, 0, 0}},
        // Five levels: 125..127 decode like 0..2.
        DequantCase{"five_level_code_125", 2, {2, 3, 125, 7}, 0, {-26214, -26214, -26214}},
        DequantCase{"five_level_code_127", 2, {2, 3, 127, 7}, 0, {0, -26214, -26214}},
        // Nine levels: 729 and above decode like the code minus 729.
        DequantCase{"nine_level_code_729", 6, {4, 3, 729, 10}, 0, {-29128, -29128, -29128}},
        DequantCase{"nine_level_code_1023", 6, {4, 3, 1023, 10}, 0, {14564, 7282, -7282}},
        // Seven levels in group 1 and group 2; code 7 is q = +4, beyond 16 bits: saturated.
        DequantCase{"seven_levels_group_one", 5, {3, 3, 0b000110111, 9}, 0, {-28088, 28087, 32767}},
        DequantCase{"seven_levels_group_two", 7, {3, 3, 0b111000011, 9}, 0, {32767, -28088, 0}},
        DequantCase{"fifteen_levels", 1, {5, 3, 0x0F8, 12}, 0, {-30583, 32767, 4369}},
        DequantCase{"sixty_three_levels", 6, {7, 3, 0x3F000, 18}, 0, {32767, -32248, -32248}},
        // Index 1, above unity: 7 levels at -3 exceed 16 bits.
        DequantCase{"above_unity_saturates", 25, {3, 1, 0, 9}, 0, {-32768, -32768, -32768}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LbrCoreTest, CodeWordLengthsKeepTheFollowingBandInStep) {
    // Band 1 cycles through code words of 2, 5 and 6 bits; band 2 follows with
    // a fixed 7-bit code that only decodes right if every length was right.
    test::BitWriter w;
    w.put(1, 3);
    w.put(2, 3);
    for (int b = 3; b <= 25; ++b) w.put(0, b <= 6 ? 3 : 2);
    w.put(3, 5);
    w.put(0, 5);
    w.put(0, 5);
    const std::pair<uint32_t, int> words[4] = {{0b00, 2}, {0b01001, 5}, {0b111111, 6}, {0b11101, 5}};
    for (const auto &[code, bits] : words) {
        w.put(code, bits);
        w.put(124, 7);  // +2 +2 +2
    }
    decode(w.frame());
    const std::array<std::array<int, 3>, 4> band1 = {{{0, 0, 0}, {1, 0, 0}, {-1, -1, 1}, {1, 0, 1}}};
    const auto &store = core_.subband_samples();
    for (int g = 0; g < 4; ++g) {
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(store[3 * g + s][1], band1[g][s] * 21845) << "granule " << g;
            EXPECT_EQ(store[3 * g + s][2], 26214) << "granule " << g;
        }
    }
}

TEST_F(LbrCoreTest, BytesAfterTheLastNeededBitChangeNothing) {
    std::vector<uint8_t> frame = build_frame({{3, {6, 5, 0x5A5A, 15}}, {9, {2, 2, 0b0110110, 7}}}, 4);
    std::vector<uint8_t> padded = frame;
    padded.insert(padded.end(), {0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, 0x88});
    padded[0] = static_cast<uint8_t>(padded.size());
    LbrCore other;
    Pcm expected{};
    other.decode(frame.data(), expected.data());
    FrameReport report{};
    EXPECT_EQ(decode(padded, &report), expected);
    EXPECT_EQ(report.bytes_consumed, static_cast<int>(padded.size()));
}

TEST_F(LbrCoreTest, AllocationBeyondTheLengthByteReadsZeros) {
    // 64 payload bits of ones: bands 1..6 at 63 levels, 7..25 at 7 levels,
    // base 31, the first delta 0b11100 (its last two bits lie past the frame);
    // everything after reads as zeros. The buffer is exactly the frame, so a
    // sanitizer build catches any read beyond it.
    const std::vector<uint8_t> frame = {9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    FrameReport report{};
    decode(frame, &report);
    EXPECT_EQ(report.bytes_consumed, 9);
    auto expected = [](QuantClass quant, int index, int q) {
        const ClassInfo &info = kClassInfo[static_cast<int>(quant)];
        const int step = info.multiplier * kScaleFactors[index] / 16384;
        return static_cast<int16_t>((q * step) >> info.shift);
    };
    const auto &store = core_.subband_samples();
    for (int slot = 0; slot < kSlots; ++slot) {
        EXPECT_EQ(store[slot][1], expected(QuantClass::L63, 31 + 28, -31));
        EXPECT_EQ(store[slot][6], expected(QuantClass::L63, 31, -31));
        EXPECT_EQ(store[slot][25], expected(QuantClass::L7, 31, -3));
    }
}

}  // namespace
}  // namespace hl::lbr

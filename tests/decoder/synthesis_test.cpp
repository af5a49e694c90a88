#include "decoder/lbr/synthesis.h"

#include "decoder/lbr/synthesis_window_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <random>
#include <vector>

namespace hl::lbr {
namespace {

class SynthesisTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { build_synthesis_tables(); }
};

// The synthesis filter bank of the standard in double precision: V FIFO,
// U vector and window D, one 32-sample block per call.
class ReferenceFilterBank {
public:
    std::vector<double> run(const int16_t *subband) {
        std::vector<double> v(64);
        for (int i = 0; i < 64; ++i) {
            for (int k = 0; k < 32; ++k) v[i] += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64) * subband[k];
        }
        fifo_.insert(fifo_.begin(), v.begin(), v.end());
        fifo_.resize(1024);
        std::vector<double> out(32);
        for (int j = 0; j < 32; ++j) {
            for (int i = 0; i < 16; ++i) {
                // Tap i reads the vector pushed i calls ago, its first half for even i and its
                // second half for odd i. For i = 3 the index is 128 + 96 + j = 64 * 3 + 32 + j.
                const int u = (i / 2) * 128 + (i % 2) * 96 + j;  // U[32 i + j]
                out[j] += fifo_[u] * synthesis_window_coefficient(32 * i + j);
            }
        }
        return out;
    }

private:
    std::vector<double> fifo_ = std::vector<double>(1024);
};

TEST_F(SynthesisTest, DctMatchesTheCosineSum) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int round = 0; round < 50; ++round) {
        int16_t in[32];
        for (int16_t &s : in) s = static_cast<int16_t>(sample(rng));
        int32_t out[32];
        dct32(in, out);
        for (int k = 0; k < 32; ++k) {
            double expected = 0;
            for (int n = 0; n < 32; ++n) expected += in[n] * std::cos(std::numbers::pi * (2 * n + 1) * k / 64);
            // Every level rounds down; the error stays far below 2^-12 of full scale (2^20).
            ASSERT_NEAR(out[k], expected, 64.0) << "k " << k;
        }
    }
}

TEST_F(SynthesisTest, OutputIsTheNegatedStandardFilterBankWithin60dB) {
    std::mt19937 rng(2);
    std::uniform_int_distribution<int> sample(-3000, 3000);
    SynthesisFilter filter;
    ReferenceFilterBank reference;
    double signal = 0, error = 0;
    for (int slot = 0; slot < 200; ++slot) {
        int16_t subband[32] = {};
        for (int b = 1; b < 26; ++b) subband[b] = static_cast<int16_t>(sample(rng));
        int16_t pcm[32];
        filter.run_slot(subband, pcm);
        const std::vector<double> expected = reference.run(subband);
        for (int j = 0; j < 32; ++j) {
            signal += expected[j] * expected[j];
            // The filter's output has the opposite sign to the model's, so the sum, not the
            // difference, is the error.
            error += (pcm[j] + expected[j]) * (pcm[j] + expected[j]);
        }
    }
    EXPECT_GT(10 * std::log10(signal / error), 60.0);
}

TEST_F(SynthesisTest, ConstantInOneBandGivesAToneOfAboutRootTwoTimesItsValue) {
    SynthesisFilter filter;
    constexpr int16_t c = 8000;
    std::vector<int16_t> out;
    for (int slot = 0; slot < 64; ++slot) {
        int16_t subband[32] = {};
        subband[5] = c;
        int16_t pcm[32];
        filter.run_slot(subband, pcm);
        // The model's history spans 16 slots, so the first 16 are dropped to keep the start-up
        // ramp out of the peaks.
        if (slot >= 16) out.insert(out.end(), pcm, pcm + 32);
    }
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_NEAR(*high, 1.41 * c, 0.05 * c);
    EXPECT_NEAR(*low, -1.41 * c, 0.05 * c);
}

TEST_F(SynthesisTest, FullScaleInputClipsAtPlusMinus32767) {
    SynthesisFilter filter;
    int low = 0, high = 0;
    for (int slot = 0; slot < 64; ++slot) {
        int16_t subband[32];
        // Signs alternate over bands and slots. The bounds below are exact, so even a single
        // -32768 in the output fails the test.
        for (int b = 0; b < 32; ++b) subband[b] = ((slot + b) % 2) ? 32767 : -32768;
        int16_t pcm[32];
        filter.run_slot(subband, pcm);
        for (int16_t s : pcm) {
            low = std::min<int>(low, s);
            high = std::max<int>(high, s);
        }
    }
    EXPECT_EQ(low, -32767);
    EXPECT_EQ(high, 32767);
}

// The filter's integer arithmetic fixes every output sample: a pinned digest of a test signal
// (its own generator, so the standard library's distributions play no part) catches any change
// of results by a faster form of the hot loops. Quiet, loud, full-scale and silent slots.
TEST_F(SynthesisTest, SlotsStayBitForBit) {
    SynthesisFilter filter;
    uint32_t state = 12345;
    uint64_t h = 1469598103934665603ull;  // FNV-1a over the samples
    for (int slot = 0; slot < 400; ++slot) {
        const int level = slot < 100 ? 300 : slot < 200 ? 12000 : slot < 300 ? 32767 : 0;
        int16_t subband[32];
        for (int16_t &s : subband) {
            state = state * 1664525u + 1013904223u;
            s = static_cast<int16_t>(static_cast<int32_t>(state >> 16) % (level + 1) * ((state & 1) ? 1 : -1));
        }
        int16_t pcm[32];
        filter.run_slot(subband, pcm);
        for (int16_t sample : pcm)
            for (int shift : {0, 8}) h = (h ^ ((static_cast<uint16_t>(sample) >> shift) & 0xFF)) * 1099511628211ull;
    }
    EXPECT_EQ(h, 9051945263214181650ull);
}

}  // namespace
}  // namespace hl::lbr

// The frame coder through the encoder's exports: filter bank, allocation, spread rule, sizes.
#include <gtest/gtest.h>

#include <utility>

#include "encoder/analysis_window.h"
#include "encoder/filter_bank.h"
#include "tests/encoder/encoder_fixture.h"

namespace hl::lbrenc::test {
namespace {

uint64_t fnv1a(uint64_t h, const void *data, size_t n) {
    auto *bytes = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}
constexpr uint64_t kFnvBasis = 1469598103934665603ull;

uint64_t frames_digest(const std::vector<int16_t> &pcm) {
    uint64_t h = kFnvBasis;
    for (const auto &frame : encode_frames(pcm)) h = fnv1a(h, frame.data(), frame.size());
    return h;
}

// Inputs at the limits of 16 bits: full-scale square waves (Nyquist, band centres, a slow
// one), noise clipped hard at both rails, and for every band and sign the 512 samples that
// drive that band's output to its largest possible magnitude. Each pattern starts on a slot
// boundary (a multiple of 32 samples).
std::vector<int16_t> worst_case_signal() {
    std::vector<int16_t> pcm;
    auto full_scale = [](bool high) { return high ? int16_t{32767} : int16_t{-32768}; };
    for (int period : {2, 6, 16, 64, 250})
        for (int i = 0; i < 4 * kFrame; ++i) pcm.push_back(full_scale(i % period < period / 2));
    auto loud = noise(8 * kFrame, 40000, 11);  // about 58 % of the samples clip
    pcm.insert(pcm.end(), loud.begin(), loud.end());
    for (int band = 0; band < kSubbands; ++band)
        for (int sign : {1, -1}) {
            // sample 511 - n of the window meets C[n] and the matrixing row of n mod 64
            std::vector<int16_t> pattern(512);
            for (int n = 0; n < 512; ++n) {
                double m = std::cos((2 * band + 1) * (n % 64 - 16) * std::numbers::pi / 64);
                double c = kAnalysisWindow[n] * m * sign;
                pattern[511 - n] = full_scale(c >= 0);
            }
            pcm.insert(pcm.end(), pattern.begin(), pattern.end());
        }
    pcm.resize((pcm.size() / kFrame + 2) * kFrame, 0);
    return pcm;
}

TEST(FilterBank, FullScaleSineAtABandCentreReachesAbout2To27) {
    AnalysisFilterBank bank;
    bank.reset();
    auto tone = sine(4 * kFrame, band_centre_hz(10) + 0.5, 32767);
    int32_t out[kSlots][kSubbands];
    int64_t peak = 0, leak = 0;
    for (int f = 0; f < 4; ++f) {
        bank.analyse(tone.data() + f * kFrame, out);
        if (f < 2) continue;  // the filter's memory fills first
        for (auto &slot : out) {
            peak = std::max<int64_t>(peak, std::abs(int64_t{slot[10]}));
            for (int b = 0; b < kSubbands; ++b)
                if (b < 9 || b > 11) leak = std::max<int64_t>(leak, std::abs(int64_t{slot[b]}));
        }
    }
    EXPECT_NEAR(static_cast<double>(peak) / (1 << 27), 1.0, 0.05);
    EXPECT_LT(leak, peak / 1000);  // 60 dB into bands that are not neighbours
}

// The filter bank's sums are exact integers: pinned digests of its outputs on the inputs that
// reach its largest magnitudes catch any overflow or rounding change in a faster form.
TEST(FilterBank, WorstCaseInputsStayBitForBit) {
    auto pcm = worst_case_signal();
    AnalysisFilterBank bank;
    bank.reset();
    int32_t out[kSlots][kSubbands];
    uint64_t h = kFnvBasis;
    int32_t largest = 0;
    for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
        bank.analyse(pcm.data() + at, out);
        h = fnv1a(h, out, sizeof out);
        for (auto &slot : out)
            for (int32_t v : slot) largest = std::max(largest, std::abs(v));
    }
    EXPECT_EQ(h, 11101099286816875989ull);
    EXPECT_EQ(largest, 227391787);  // the bound for any 16-bit input, reached
}

TEST(FrameCoder, SteadyToneIsCodedInItsBandFromTheSecondFrame) {
    for (int band : {3, 9, 17}) {
        OpenEncoder enc(12);
        auto frames = encode_frames(sine(8 * kFrame, band_centre_hz(band), 10000));
        for (size_t f = 1; f < frames.size(); ++f) {
            auto codes = allocation_of(frames[f].data());
            EXPECT_GT(codes[band], 0) << "band " << band << " frame " << f;
            int elsewhere = 0;
            for (int b = 1; b <= 25; ++b)
                if (std::abs(b - band) > 1) elsewhere += codes[b];
            EXPECT_EQ(elsewhere, 0) << "band " << band << " frame " << f;
        }
    }
}

TEST(FrameCoder, BandLimitFollowsTheRate) {
    struct Case {
        int kbps;
        int first_uncoded;
    };
    for (Case c : {Case{8, 21}, Case{9, 21}, Case{10, 21}, Case{12, 23}, Case{14, 25}, Case{16, 26}}) {
        OpenEncoder enc(c.kbps);
        auto frames = encode_frames(noise(20 * kFrame, 6000, 7));
        int highest = 0;
        for (auto &frame : frames) {
            auto codes = allocation_of(frame.data());
            for (int b = 1; b <= 25; ++b)
                if (codes[b] != 0) highest = std::max(highest, b);
        }
        EXPECT_EQ(highest, c.first_uncoded - 1) << c.kbps << " kbit/s";
    }
}

TEST(FrameCoder, FrameSizesKeepToTheBudget) {
    for (int kbps : {8, 9, 10, 12, 14, 16}) {
        OpenEncoder enc(kbps);
        auto frames = encode_frames(noise(30 * kFrame, 5000, 3));
        size_t budget = 6 * static_cast<size_t>(kbps);
        size_t total = 0;
        for (size_t f = 1; f < frames.size(); ++f) {
            // over the budget only by what the 3-level estimate misses: 7 bits per coded band
            EXPECT_LE(frames[f].size(), budget + 25) << kbps << " kbit/s, frame " << f;
            EXPECT_GE(frames[f].size(), budget - budget / 4) << kbps << " kbit/s, frame " << f;
            total += frames[f].size();
        }
        EXPECT_NEAR(static_cast<double>(total) / (frames.size() - 1), static_cast<double>(budget), budget * 0.1);
    }
}

TEST(FrameCoder, SpreadRuleDropsBandsFarBelowTheLoudest) {
    // a loud tone in band 4 and a quiet one in band 12, 60 dB (30 scale steps) apart
    auto loud = sine(8 * kFrame, band_centre_hz(4), 20000);
    auto quiet = sine(8 * kFrame, band_centre_hz(12), 20);
    std::vector<int16_t> mix(loud.size());
    for (size_t i = 0; i < mix.size(); ++i) mix[i] = static_cast<int16_t>(loud[i] + quiet[i]);
    auto coded_band_12 = [&](int spread) {
        OpenEncoder enc(16, spread);
        auto frames = encode_frames(mix);
        int coded = 0;
        for (size_t f = 2; f < frames.size(); ++f) coded += allocation_of(frames[f].data())[12] != 0;
        return coded;
    };
    EXPECT_GT(coded_band_12(31), 0);
    EXPECT_EQ(coded_band_12(15), 0);
}

// The coder's integer arithmetic fixes every bit of a frame: pinned digests of a test signal
// (its own generator, so the standard library's distributions play no part) catch any change
// of results by a faster form of the hot loops. Loud, quiet, tonal and silent stretches.
TEST(FrameCoder, FramesStayBitForBit) {
    std::vector<int16_t> pcm(48 * kFrame);
    uint32_t state = 12345;
    for (size_t i = 0; i < pcm.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        double level = i < 16 * kFrame ? 3000 : i < 24 * kFrame ? 30 : i < 32 * kFrame ? 0 : 12000;
        double v = level * ((state >> 16) / 32768.0 - 1) + 0.8 * level * std::sin(0.31 * i) + 9000 * std::sin(0.05 * i);
        pcm[i] =
            static_cast<int16_t>(std::clamp(std::lround(i >= 24 * kFrame && i < 32 * kFrame ? 0 : v), -32768L, 32767L));
    }
    const std::pair<int, uint64_t> expected[] = {
        {8, 4574792687719243815ull},  {9, 12515251766056393009ull}, {12, 11760460487060281153ull},
        {16, 3849709713297334162ull}, {32, 4691302117463588294ull},
    };
    for (auto [kbps, digest] : expected) {
        OpenEncoder enc(kbps, 21);
        EXPECT_EQ(frames_digest(pcm), digest) << kbps << " kbit/s";
    }
}

TEST(FrameCoder, WorstCaseInputsStayBitForBit) {
    auto pcm = worst_case_signal();
    const std::pair<int, uint64_t> expected[] = {
        {8, 11469766871362321162ull},
        {12, 4320129958200158978ull},
        {16, 5190824556670915253ull},
        {32, 16542601735742311404ull},
    };
    for (auto [kbps, digest] : expected) {
        OpenEncoder enc(kbps, 21);
        EXPECT_EQ(frames_digest(pcm), digest) << kbps << " kbit/s";
    }
}

}  // namespace
}  // namespace hl::lbrenc::test

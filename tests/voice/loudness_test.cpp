#include "voice/loudness.h"

#include <gtest/gtest.h>

#include "tests/voice/speech_fixture.h"

namespace hl::voice {
namespace {

using namespace test;

TEST(Loudness, BringsQuietAndLoudSpeechToEachTargetUnderTheTruePeakLimit) {
    const std::vector<int16_t> clean = speech();
    for (double target : {-16.0, -23.0})
        for (double offset : {-20.0, 0.0, 12.0}) {
            const std::vector<int16_t> in = scaled(clean, offset - 6.0);
            const Loudness result = *measure_loudness(*normalise_loudness(in, kRate, 1, target), kRate, 1);
            EXPECT_NEAR(result.integrated, target, 0.5) << target << " LUFS from " << offset << " dB";
            EXPECT_LE(result.true_peak, kTruePeakLimit) << target << " LUFS from " << offset << " dB";
        }
}

TEST(Loudness, LimitsALoudInputThatWouldClip) {
    // Speech driven into full scale: bringing it to -12 LUFS still needs its peaks held down.
    const std::vector<int16_t> loud = scaled(speech(), 12.0);
    const Loudness before = *measure_loudness(loud, kRate, 1);
    ASSERT_GT(before.true_peak, 0.0);
    const std::vector<int16_t> out = *normalise_loudness(loud, kRate, 1, -12.0);
    const Loudness after = *measure_loudness(out, kRate, 1);
    EXPECT_LE(after.true_peak, kTruePeakLimit);
    EXPECT_NEAR(after.integrated, -12.0, 0.5);
    const int16_t ceiling = static_cast<int16_t>(32767 * std::pow(10.0, kTruePeakLimit / 20.0));
    for (int16_t s : out) ASSERT_LE(std::abs(int{s}), int{ceiling});
}

TEST(Loudness, MeasuresASineAndLeavesSilenceAsItIs) {
    // A 1 kHz sine at -20 dBFS peak reads -23 LUFS (R128's calibration, mono counted once).
    std::vector<int16_t> sine(kRate * 5);
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int16_t>(std::lround(3276.7 * std::sin(2.0 * M_PI * 1000.0 * double(i) / kRate)));
    const Loudness measured = *measure_loudness(sine, kRate, 1);
    EXPECT_NEAR(measured.integrated, -23.0, 0.2);
    EXPECT_NEAR(measured.true_peak, -20.0, 0.2);
    EXPECT_NEAR(measured.range, 0.0, 0.1);

    const std::vector<int16_t> silence(kRate * 2);
    EXPECT_EQ(*normalise_loudness(silence, kRate, 1), silence);
    EXPECT_FALSE(std::isfinite(measure_loudness(silence, kRate, 1)->integrated));
    EXPECT_FALSE(measure_loudness(silence, kRate, 0));
}

}  // namespace
}  // namespace hl::voice

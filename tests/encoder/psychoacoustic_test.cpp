// The psychoacoustic measure on its own, with the build tree's data files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "encoder/psychoacoustic.h"
#include "tests/encoder/encoder_fixture.h"

namespace hl::lbrenc::test {
namespace {

class Measure : public ::testing::Test {
protected:
    void SetUp() override {
        auto tables = std::make_shared<MeasureTables>();
        ASSERT_TRUE(tables->build(read_all(data_dir() + "TCP32.BIN"), read_all(data_dir() + "TAT32.BIN")));
        measure.use(tables);
    }
    PsychoacousticMeasure measure;
};

TEST_F(Measure, SilenceHasNoEnergyInAnyBand) {
    std::vector<int16_t> silence(kMeasureSpan, 0);
    int16_t out[kBands];
    measure.measure(silence.data(), out);
    for (int16_t v : out) EXPECT_EQ(v, kNoEnergy);
}

TEST_F(Measure, SteadyToneLiesFarAboveTheMaskFromTheSecondFrame) {
    const int band = 8;
    auto tone = sine(6 * kFrame + kMeasureSpan, band_centre_hz(band), 8000);
    int16_t first[kBands], later[kBands];
    measure.measure(tone.data(), first);
    for (int f = 1; f < 6; ++f) {
        measure.measure(tone.data() + f * kFrame, later);
        EXPECT_LT(later[band], -2000) << "frame " << f;  // over 20 dB above the mask
        EXPECT_LT(later[band], first[band] - 500) << "frame " << f;  // a tone masks less than noise
    }
    EXPECT_EQ(later[25], kNoEnergy);  // lines 120..127 and far bands: nothing
}

TEST_F(Measure, LinesAbove3750HzCarryNoEnergy) {
    // the top band (3750..3875 Hz) lies beyond the analysed lines; band 29 is not measured
    auto tone = sine(kMeasureSpan, 3812, 20000);
    int16_t out[kBands];
    measure.measure(tone.data(), out);
    for (int b = 26; b < kBands; ++b) EXPECT_EQ(out[b], kNoEnergy);
}

TEST(Log1000, AgreesWithTheLogarithm) {
    for (uint64_t v : {1ull, 2ull, 3ull, 255ull, 1000ull, 65535ull, 123456789ull, 4294967295ull, 68719476735ull}) {
        EXPECT_NEAR(log1000(v), 1000 * std::log10(static_cast<double>(v)), 6) << v;
    }
}

}  // namespace
}  // namespace hl::lbrenc::test

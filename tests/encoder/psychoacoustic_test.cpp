// The psychoacoustic measure on its own, with the build tree's data files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "encoder/psychoacoustic.h"
#include "tests/encoder/encoder_fixture.h"

namespace hl::lbrenc::test {
namespace {

using hl::testing::put_le16;

class Measure : public ::testing::Test {
protected:
    void SetUp() override {
        auto tables = std::make_shared<MeasureTables>();
        ASSERT_TRUE(tables->build(read_file(data_dir() + "TCP32.BIN"), read_file(data_dir() + "TAT32.BIN")));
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
        EXPECT_LT(later[band], -2000) << "frame " << f;              // over 20 dB above the mask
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

void put_float(std::vector<uint8_t> &file, size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

std::vector<int16_t> measure_frames(const std::vector<uint8_t> &partitions, const std::vector<int16_t> &pcm) {
    auto tables = std::make_shared<MeasureTables>();
    EXPECT_TRUE(tables->build(partitions, read_file(data_dir() + "TAT32.BIN")));
    PsychoacousticMeasure measure;
    measure.use(tables);
    std::vector<int16_t> values;
    for (size_t at = 0; at + kMeasureSpan <= pcm.size(); at += kFrame) {
        int16_t out[kBands];
        measure.measure(pcm.data() + at, out);
        values.insert(values.end(), out, out + kBands);
    }
    return values;
}

// Sixteen partitions of eight lines, one Bark apart, and optionally one more.
std::vector<uint8_t> partition_table(bool with_extra) {
    std::vector<uint8_t> file(kPartitionFileSize, 0);
    put_le16(file, 0, with_extra ? 17 : 16);
    for (uint16_t p = 0; p < 16; ++p) {
        put_le16(file, 4 + 4 * p, static_cast<uint16_t>(8 * p));
        put_le16(file, 6 + 4 * p, static_cast<uint16_t>(8 * p + 7));
        put_float(file, 244 + 4u * p, p + 0.5f);
        put_float(file, 484 + 4u * p, 6.0f);
        put_float(file, 724 + 4u * p, 24.5f);
    }
    if (with_extra) {
        // at line 128, and far away in Bark, so that it masks nothing
        put_le16(file, 4 + 4 * 16, 128);
        put_le16(file, 6 + 4 * 16, 130);
        put_float(file, 244 + 4 * 16, 200.0f);
        put_float(file, 484 + 4 * 16, 6.0f);
        put_float(file, 724 + 4 * 16, 24.5f);
    }
    return file;
}

// A partition may start at line 128, beyond the analysed lines: it holds no line, and the
// other partitions measure as without it.
TEST(MeasureTables, PartitionAtLine128HoldsNoLine) {
    auto pcm = noise(8 * kFrame + kMeasureSpan, 3000, 4);
    std::vector<int16_t> plain = measure_frames(partition_table(false), pcm);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(measure_frames(partition_table(true), pcm), plain);
}

TEST(Log1000, AgreesWithTheLogarithm) {
    for (uint64_t v : {1ull, 2ull, 3ull, 255ull, 1000ull, 65535ull, 123456789ull, 4294967295ull, 68719476735ull}) {
        EXPECT_NEAR(log1000(v), 1000 * std::log10(static_cast<double>(v)), 6) << v;
    }
}

}  // namespace
}  // namespace hl::lbrenc::test

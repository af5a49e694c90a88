#include "voice/loudness.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/support/sanitized.h"
#include "tests/voice/speech_fixture.h"

namespace hl::voice {
namespace {

using namespace test;

// Tone bursts over noise whose peaks reach full scale, so that the limiter works on every pass.
std::vector<int16_t> bursts(int rate, int channels, double seconds) {
    std::vector<int16_t> out(static_cast<std::size_t>(rate * seconds) * static_cast<std::size_t>(channels));
    uint32_t lcg = 12345;
    for (std::size_t f = 0; f < out.size() / static_cast<std::size_t>(channels); ++f) {
        const double t = double(f) / rate;
        const double envelope = 0.5 + 0.5 * std::sin(2.0 * M_PI * 0.7 * t);
        for (int c = 0; c < channels; ++c) {
            lcg = lcg * 1664525u + 1013904223u;
            const double noise = (double(lcg >> 8) / double(1u << 24) - 0.5) * 4000.0;
            const double tone = 30000.0 * envelope * std::sin(2.0 * M_PI * (440.0 + 220.0 * c) * t);
            out[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<int16_t>(std::lround(std::clamp(tone + noise, -32768.0, 32767.0)));
        }
    }
    return out;
}

uint64_t digest(const std::vector<int16_t> &samples) {
    uint64_t h = 1469598103934665603ull;
    for (int16_t s : samples) h = (h ^ static_cast<uint16_t>(s)) * 1099511628211ull;
    return h;
}

// A take read back in pieces of `piece` samples, however they fall on frames and blocks.
TakeReader in_pieces(const std::vector<int16_t> &take, std::size_t piece) {
    return [&take, piece](const PcmSink &sink) {
        for (std::size_t at = 0; at < take.size(); at += piece)
            sink(std::span<const int16_t>(take).subspan(at, std::min(piece, take.size() - at)));
        return true;
    };
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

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

TEST(Loudness, StreamsTheSameSamplesAsTheWholeTakeGave) {
    // Digests of what the normalisation made while it held the whole take in memory: streaming
    // must not change a sample, at a rate whose last block is cut short and with two channels.
    struct Case {
        int rate, channels;
        double seconds, target;
        uint64_t digest;
    };
    for (const Case &c :
         {Case{8000, 1, 6.3, -16.0, 0x5eba19fc99e03be7ull}, Case{8000, 1, 6.3, -6.0, 0x8709f40bb10ea4d0ull},
          Case{44100, 2, 3.01, -8.0, 0xda8e13bc1f05dd47ull}}) {
        const std::vector<int16_t> in = bursts(c.rate, c.channels, c.seconds);
        EXPECT_EQ(digest(*normalise_loudness(in, c.rate, c.channels, c.target)), c.digest)
            << c.rate << " Hz " << c.target;
        std::vector<int16_t> streamed;
        ASSERT_TRUE(normalise_loudness(
            in_pieces(in, 333), c.rate, c.channels, c.target,
            [&](std::span<const int16_t> s) { streamed.insert(streamed.end(), s.begin(), s.end()); }));
        EXPECT_EQ(digest(streamed), c.digest) << c.rate << " Hz " << c.target << " in pieces";
    }
}

TEST(Loudness, NormalisesALongTakeInFlatMemoryAndFailsWhenItCannotBeRead) {
    // Five minutes, generated as they are read: held whole, they and their gain curves would take
    // some 40 MB.
    const std::vector<int16_t> piece = bursts(kRate, 1, 6.0);
    const TakeReader five_minutes = [&piece](const PcmSink &sink) {
        for (int i = 0; i < 50; ++i) sink(piece);
        return true;
    };
    const long before = peak_rss_kb();
    std::size_t out = 0;
    LoudnessMeter meter(kRate, 1);
    ASSERT_TRUE(normalise_loudness(five_minutes, kRate, 1, -16.0, [&](std::span<const int16_t> s) {
        out += s.size();
        meter.add(s);
    }));
    const Loudness result = meter.result();
    if (!hl::testing::kSanitized) {
        EXPECT_LT(peak_rss_kb() - before, 4096);
    }
    EXPECT_EQ(out, piece.size() * 50);
    EXPECT_NEAR(result.integrated, -16.0, 0.5);
    EXPECT_LE(result.true_peak, kTruePeakLimit);

    int reads = 0;
    const TakeReader fails_second_time = [&](const PcmSink &sink) {
        sink(piece);
        return ++reads < 2;
    };
    EXPECT_FALSE(normalise_loudness(fails_second_time, kRate, 1, -16.0, [](std::span<const int16_t>) {}));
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

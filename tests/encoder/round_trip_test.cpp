// Speech through the encoder and the LBR decoder: the delay, the sign and the quality.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <soxr.h>

#include <cstdlib>
#include <cstring>

#include "common/lbr_format.h"
#include "decoder/qsadlbr.h"
#include "tests/encoder/encoder_fixture.h"

namespace hl::lbrenc::test {
namespace {

// The filter banks delay by 481 samples; the encoder's staging adds 96 (the first frame
// after opening starts with 96 samples of silence).
constexpr int kCodecDelay = 96 + 481;

// The build's spoken sentence, resampled to 8000 Hz.
std::vector<int16_t> speech() {
    SF_INFO info{};
    SNDFILE *file = sf_open(HL_SPEECH_WAV, SFM_READ, &info);
    if (file == nullptr || info.channels != 1) return {};
    std::vector<float> in(static_cast<size_t>(info.frames));
    sf_readf_float(file, in.data(), info.frames);
    sf_close(file);
    std::vector<float> out(in.size() * 8000 / static_cast<size_t>(info.samplerate) + 16);
    size_t done = 0;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    if (soxr_oneshot(info.samplerate, 8000, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &done, &io,
                     nullptr, nullptr))
        return {};
    std::vector<int16_t> pcm(done);
    for (size_t i = 0; i < done; ++i)
        pcm[i] = static_cast<int16_t>(std::clamp(std::lround(out[i] * 26000.0), -32767L, 32767L));
    pcm.resize(pcm.size() / kFrame * kFrame);
    return pcm;
}

std::vector<int16_t> decode(const std::vector<std::vector<uint8_t>> &frames, int kbps) {
    uint8_t header[LBR_HEADER_BYTES];
    lbr_file_header(header, kbps);
    PcmWaveFormat format{};
    qsadlbr::PREPSYNCSOUND(header, 32, &format, DecodeSettings{1, 2, 0});
    std::vector<int16_t> pcm;
    for (const auto &frame : frames) {
        int16_t out[kFrame];
        int32_t report = 0;
        qsadlbr::DECODEANAUDIOFRAME(&report, frame.data(), out);
        EXPECT_EQ(report & 0xFFFF, static_cast<int32_t>(frame.size()));
        EXPECT_EQ(report >> 16, 2 * kFrame);
        pcm.insert(pcm.end(), out, out + kFrame);
    }
    return pcm;
}

// Mean SNR over 32 ms segments of the input that carry speech, each clamped to -10..35 dB.
double segmental_snr(const std::vector<int16_t> &in, const std::vector<int16_t> &out, int delay, int sign) {
    constexpr size_t kSegment = 256;
    double sum = 0;
    int segments = 0;
    for (size_t at = 2 * kFrame; at + kSegment + delay <= out.size() && at + kSegment <= in.size(); at += kSegment) {
        double signal = 0, error = 0;
        for (size_t i = at; i < at + kSegment; ++i) {
            double x = in[i];
            double y = sign * out[i + delay];
            signal += x * x;
            error += (x - y) * (x - y);
        }
        if (signal < kSegment * 300.0 * 300.0) continue;  // pauses
        sum += std::clamp(10 * std::log10(signal / std::max(error, 1.0)), -10.0, 35.0);
        ++segments;
    }
    return segments ? sum / segments : -100;
}

TEST(RoundTrip, SpeechComesBackDelayedAndInvertedAtEveryRate) {
    // The decoder's set-up probes the sound output; the in-process device keeps real sound
    // servers out of a codec test.
    setenv("HARBORLARK_AUDIO", "virtual", 0);
    auto pcm = speech();
    ASSERT_GT(pcm.size(), 8000u) << "no speech from " << HL_SPEECH_WAV;
    struct Case {
        int kbps;
        double min_snr;
    };
    // Measured: 6.8, 7.4, 7.9, 9.0, 9.7 and 10.3 dB. Bands 0 and 26..31 are never coded, and
    // the allocation stops 10 dB above the mask, so even unlimited rates stay near 11 dB.
    for (Case c : {Case{8, 6}, Case{9, 6.5}, Case{10, 7}, Case{12, 8}, Case{14, 8.5}, Case{16, 9}}) {
        std::vector<std::vector<uint8_t>> frames;
        {
            OpenEncoder enc(c.kbps);
            ASSERT_EQ(enc.result, 0);
            std::vector<int16_t> padded = pcm;
            padded.resize(pcm.size() + 2 * kFrame, 0);  // flushes the codec's delay
            frames = encode_frames(padded);
        }
        auto out = decode(frames, c.kbps);
        // the lag and sign that fit best
        double best = -1;
        int best_delay = 0, best_sign = 0;
        for (int delay = 0; delay < 1000; ++delay) {
            for (int sign : {1, -1}) {
                double snr = segmental_snr(pcm, out, delay, sign);
                if (snr > best) {
                    best = snr;
                    best_delay = delay;
                    best_sign = sign;
                }
            }
        }
        EXPECT_EQ(best_delay, kCodecDelay) << c.kbps << " kbit/s";
        EXPECT_EQ(best_sign, -1) << c.kbps << " kbit/s";
        EXPECT_GE(best, c.min_snr) << c.kbps << " kbit/s";
        std::printf("%d kbit/s: segmental SNR %.1f dB\n", c.kbps, best);
    }
}

}  // namespace
}  // namespace hl::lbrenc::test

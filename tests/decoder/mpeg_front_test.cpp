#include "decoder/front/front.h"
#include "decoder/mpeg/mpeg_codec.h"

#include "tests/decoder/mpeg_streams.h"

#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace hl::decoder {
namespace {

// A 16-bit stereo device up to 44100 Hz.
DeviceCaps full_device() {
    // Tests for weaker devices copy this and lower one field, so a changed result can be put down
    // to that field alone.
    DeviceCaps caps;
    caps.channels = 2;
    caps.bytes_per_sample = 2;
    caps.max_stereo_rate = caps.max_mono_rate = 44100;
    return caps;
}

struct Prepared {
    int16_t result;
    PcmWaveFormat format;
};

Prepared prepare(const DeviceCaps &device, std::vector<uint8_t> header, DecodeSettings settings) {
    // The header is taken by value, so whatever prepare does to those bytes stays out of the
    // shared constants below. Its size is narrowed to int16_t and must stay within 32767.
    mpeg::MpegCodec codec;
    DecoderFront front(codec, device);
    Prepared p{};
    p.result = front.prepare(header.data(), static_cast<int16_t>(header.size()), &p.format, settings);
    return p;
}

// 0xFD is the end of the sync, MPEG-1, Layer II and no checksum; the high half of 0xA0 is bit rate
// index 10, 192 kbit/s. The two headers differ just in the sampling bits: 00 in 0xA0 is 44100 Hz,
// 01 in 0xA4 is 48000 Hz.
const std::vector<uint8_t> k44100Stereo = {0xFF, 0xFD, 0xA0, 0x00};
const std::vector<uint8_t> k48000Stereo = {0xFF, 0xFD, 0xA4, 0x00};

TEST(MpegFrontTest, A48000HzStreamIsAnnouncedInThe44100HzFamily) {
    Prepared p = prepare(full_device(), k48000Stereo, {0, 2, 0});
    // The unary plus makes a promoted copy of the field, so EXPECT_EQ binds its reference to a
    // temporary and not to the struct member.
    EXPECT_EQ(+p.format.samples_per_sec, 44100u);
    // A successful prepare returns the PCM bytes of one frame: 1152 samples for 2 channels of 2
    // bytes are 4608. At half rate the frame has 576 samples, so 2304.
    EXPECT_EQ(p.result, 1152 * 2 * 2);
    p = prepare(full_device(), k48000Stereo, {1, 2, 0});
    EXPECT_EQ(+p.format.samples_per_sec, 22050u);
    EXPECT_EQ(+p.format.avg_bytes_per_sec, 22050u * 4);
    EXPECT_EQ(p.result, 576 * 2 * 2);
}

TEST(MpegFrontTest, SettingsFitTheDevice) {
    DeviceCaps mono = full_device();
    mono.channels = 1;
    Prepared p = prepare(mono, k44100Stereo, {0, 2, 0});
    EXPECT_EQ(+p.format.channels, 1);
    // One channel of two bytes gives a block of 2, although the stream itself is stereo.
    EXPECT_EQ(+p.format.block_align, 2);

    DeviceCaps slow = full_device();
    // Full rate is asked for, but 44100 Hz stereo is above this limit, so the front must halve the
    // rate by itself.
    slow.max_stereo_rate = 22050;
    p = prepare(slow, k44100Stereo, {0, 2, 0});
    EXPECT_EQ(+p.format.samples_per_sec, 22050u);
    EXPECT_EQ(p.result, 576 * 2 * 2);

    // A mono stream is decoded to one channel whatever the mode asks.
    p = prepare(full_device(), {0xFF, 0xFD, 0xA0, 0xC0}, {0, 2, 0});
    EXPECT_EQ(+p.format.channels, 1);

    DeviceCaps eight_bit = full_device();
    eight_bit.bytes_per_sample = 1;
    p = prepare(eight_bit, k44100Stereo, {0, 2, 0});
    EXPECT_EQ(+p.format.bits_per_sample, 8);
    // The sample count stays at 1152 for each channel; just the byte per sample is halved, giving
    // 2304.
    EXPECT_EQ(p.result, 1152 * 2);
}

TEST(MpegFrontTest, SettingsOutOfRangeBecomeTheDefaults) {
    // Default reduction Quarter, mode Stereo.
    const Prepared p = prepare(full_device(), k44100Stereo, {9, -1, 17});
    // 44100 / 4 is 11025. All three settings are out of range here, so each has to be replaced
    // without help from the others.
    EXPECT_EQ(+p.format.samples_per_sec, 11025u);
    EXPECT_EQ(+p.format.channels, 2);
}

TEST(MpegFrontTest, OnlyLayerIIIsSetUp) {
    mpeg::MpegCodec codec;
    DecoderFront front(codec, full_device());
    PcmWaveFormat format{};
    std::vector<uint8_t> layer1 = {0xFF, 0xFF, 0x40, 0x00};
    EXPECT_EQ(front.prepare(layer1.data(), 4, &format, {1, 2, 0}), DECODE_SETUP_FAILED);
    EXPECT_EQ(front.setup_status(), SETUP_NOT_LAYER_II);
    std::vector<uint8_t> layer3 = {0xFF, 0xFB, 0x90, 0x00};
    EXPECT_EQ(front.prepare(layer3.data(), 4, &format, {1, 2, 0}), DECODE_HEADER_NOT_RECOGNISED);
    EXPECT_EQ(front.prepare(layer3.data(), 2, &format, {1, 2, 0}), DECODE_HEADER_NOT_RECOGNISED);
}

// The stream through the front, frame by frame as the players walk it.
std::vector<uint8_t> decode_through(DecoderFront &front, const std::vector<uint8_t> &stream, DecodeSettings settings,
                                    PcmWaveFormat &format) {
    std::vector<uint8_t> header(stream.begin(), stream.begin() + std::min<size_t>(stream.size(), 4000));
    if (front.prepare(header.data(), static_cast<int16_t>(header.size()), &format, settings) <= 0) return {};
    std::vector<uint8_t> pcm;
    std::vector<uint8_t> padded = stream;
    padded.resize(stream.size() + 4096);  // a frame cut at the end reads zeros
    uint8_t out[4608];
    for (size_t pos = 0; pos + 4 <= stream.size();) {
        int32_t report = 0;
        if (!front.decode_frame(&report, padded.data() + pos, out)) break;
        pos += report & 0xFFFF;
        if (pos > stream.size()) break;
        pcm.insert(pcm.end(), out, out + (static_cast<uint32_t>(report) >> 16));
    }
    for (uint32_t tail; (tail = front.drain(out)) > 0;) pcm.insert(pcm.end(), out, out + tail);
    return pcm;
}

std::vector<uint8_t> front_decode(const std::vector<uint8_t> &stream, DecodeSettings settings, PcmWaveFormat &format) {
    // A new codec and front for each call mean that nothing carries over from an earlier stream.
    // Tests of repeated use call decode_through with one front instead.
    mpeg::MpegCodec codec;
    DecoderFront front(codec, full_device());
    return decode_through(front, stream, settings, format);
}

// The reference options are written by hand for each case and must describe the same output as the
// settings, or the comparison is meaningless.
struct StreamCase {
    mpeg::test::StreamShape shape;
    DecodeSettings settings;
    mpeg::test::ReferenceOptions reference;
};

class MpegStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(MpegStreamTest, DecodesLikeLibmpg123) {
    const StreamCase &c = GetParam();
    const std::vector<uint8_t> stream = mpeg::test::encode_stream(c.shape);
    PcmWaveFormat format{};
    const std::vector<uint8_t> ours = front_decode(stream, c.settings, format);
    const std::vector<uint8_t> theirs = mpeg::test::reference_decode(stream, c.reference);
    EXPECT_EQ(+format.samples_per_sec, static_cast<uint32_t>(c.reference.rate));
    EXPECT_EQ(+format.channels, c.reference.channels);
    // Two seconds of audio; the reference may hold back its last frame.
    const size_t second = static_cast<size_t>(c.reference.rate) * c.reference.channels * 2;
    ASSERT_GT(ours.size(), 2 * second - second / 10);
    // The order of these checks matters: the subtraction is unsigned, and std::equal reads as many
    // bytes of ours as theirs has. 4608 bytes are one full-rate stereo frame.
    ASSERT_LE(theirs.size(), ours.size());
    ASSERT_LE(ours.size() - theirs.size(), 4608u);
    EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), ours.begin()));
}

INSTANTIATE_TEST_SUITE_P(Rates, MpegStreamTest,
                         ::testing::Values(StreamCase{{44100, 2, 192}, {0, 2, 0}, {44100, 2, 0}},
                                           StreamCase{{32000, 2, 128}, {0, 2, 0}, {32000, 2, 0}},
                                           StreamCase{{22050, 2, 64}, {0, 2, 0}, {22050, 2, 0}},
                                           StreamCase{{24000, 1, 48}, {0, 2, 0}, {24000, 1, 0}},
                                           StreamCase{{16000, 2, 64}, {0, 2, 0}, {16000, 2, 0}},
                                           // Reduction as down-sampling, and the channel modes: Mono
                                           // mixes both channels (mpg123 alone gives Layer II's left).
                                           StreamCase{{44100, 2, 192}, {1, 2, 0}, {22050, 2, 1}},
                                           StreamCase{{44100, 2, 192}, {2, 2, 1}, {11025, 1, 2, 0, 0, true}},
                                           StreamCase{
                                               {32000, 2, 128, false, 'j'}, {0, 2, 1}, {32000, 1, 0, 0, 0, true}},
                                           StreamCase{{32000, 2, 128}, {0, 0, 2}, {32000, 1, 0, 0, MPG123_MONO_LEFT}},
                                           StreamCase{{32000, 2, 128}, {0, 3, 3}, {32000, 1, 0, 0, MPG123_MONO_RIGHT}},
                                           // Free format: the frame length comes from the chain of syncs.
                                           StreamCase{{32000, 1, 32, true}, {0, 2, 0}, {32000, 1, 0}}));

std::vector<double> samples_of(const std::vector<uint8_t> &pcm) {
    std::vector<double> out(pcm.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int16_t v;
        // Copying the two bytes avoids reading the byte buffer through an int16_t pointer, and
        // takes the samples in the host's byte order.
        std::memcpy(&v, &pcm[2 * i], 2);
        out[i] = v;
    }
    return out;
}

// The full-rate decode resampled to `to` Hz by libsoxr at its best, each channel on time.
std::vector<double> resampled(const std::vector<double> &in, int channels, double from, double to) {
    std::vector<float> input(in.begin(), in.end());
    const size_t frames = input.size() / channels;
    std::vector<float> output(static_cast<size_t>(frames * to / from + 1) * channels);
    size_t made = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    EXPECT_EQ(soxr_oneshot(from, to, channels, input.data(), frames, nullptr, output.data(), output.size() / channels,
                           &made, &io, &quality, nullptr),
              nullptr);
    return std::vector<double>(output.begin(), output.begin() + static_cast<long>(made * channels));
}

struct Match {
    double snr_db = -1e9;
    long lag = 0;  // samples per channel that ours runs late
};

Match best_match(const std::vector<double> &ours, const std::vector<double> &reference, int channels) {
    Match best;
    const long edge = 400 * channels;
    for (long lag = -8; lag <= 300; ++lag) {
        double signal = 0, noise = 0;
        for (long i = edge; i + edge < static_cast<long>(reference.size()); ++i) {
            const long j = i + lag * channels;
            if (j < 0 || j >= static_cast<long>(ours.size())) continue;
            signal += reference[i] * reference[i];
            noise += (ours[j] - reference[i]) * (ours[j] - reference[i]);
        }
        if (signal > 0 && noise > 0 && 10 * std::log10(signal / noise) > best.snr_db)
            best = {10 * std::log10(signal / noise), lag};
    }
    return best;
}

// announced is the stream's rate shifted right by reduction, with the fraction dropped: 22050 >> 2
// is 5512.
struct ReducedCase {
    mpeg::test::StreamShape shape;
    int16_t reduction;
    uint32_t announced;
};

// Every announced rate is the stream resampled to exactly that rate, on time and complete:
// rates mpg123 does not offer come from the nearest one it does through libsoxr, and so does
// the 44100 Hz announced for a 48000 Hz stream (never mpg123's aliasing forced rate).
TEST(MpegReductionTest, EveryAnnouncedRateIsTheStreamResampledOnTimeAndComplete) {
    for (const ReducedCase &c : {ReducedCase{{22050, 2, 64}, 2, 5512}, ReducedCase{{24000, 1, 48}, 2, 6000},
                                 ReducedCase{{16000, 2, 64}, 2, 4000}, ReducedCase{{16000, 2, 64}, 1, 8000},
                                 ReducedCase{{44100, 2, 192}, 2, 11025}, ReducedCase{{48000, 2, 192}, 0, 44100},
                                 ReducedCase{{48000, 2, 192}, 1, 22050}}) {
        SCOPED_TRACE(c.announced);
        const std::vector<uint8_t> stream = mpeg::test::encode_stream(c.shape);
        PcmWaveFormat format{};
        const std::vector<uint8_t> ours = front_decode(stream, {c.reduction, 2, 0}, format);
        ASSERT_EQ(+format.samples_per_sec, c.announced);
        ASSERT_EQ(+format.channels, c.shape.channels);
        EXPECT_TRUE(front_decode(stream, {c.reduction, 2, 0}, format) == ours) << "the same samples every time";
        const std::vector<double> reference =
            resampled(samples_of(mpeg::test::reference_decode(stream, {c.shape.rate, c.shape.channels, 0})),
                      c.shape.channels, c.shape.rate, c.announced);
        const long per_channel = static_cast<long>(ours.size() / 2 / c.shape.channels);
        EXPECT_NEAR(per_channel, static_cast<long>(reference.size() / c.shape.channels), 8) << "complete";
        const Match match = best_match(samples_of(ours), reference, c.shape.channels);
        RecordProperty("snr_db_" + std::to_string(c.announced), std::to_string(match.snr_db));
        EXPECT_GE(match.snr_db, 30.0);
        EXPECT_LE(std::abs(match.lag), 1) << "on time";
    }
}

// A damaged joint-stereo header whose boundary lies above the coded subbands
// decodes as mpg123 decodes it, and mpg123's complaint goes to the trace, not
// to the host's stderr.
TEST(MpegCoreTest, AStereoBoundaryAboveTheSubbandsIsCutQuietly) {
    std::vector<uint8_t> stream = mpeg::test::encode_stream({44100, 2, 64, false, 'j'});
    for (size_t at = 0; at + 4 <= stream.size(); at += 208) {  // 64 kbit/s at 44100 Hz, unpadded
        // The fixed step of 208 bytes (144 * 64000 / 44100, rounded down) works while no frame is
        // padded. This check stops the test before it changes bytes that are not a header.
        ASSERT_EQ(stream[at], 0xFF);
        // Joint stereo with its boundary at subband 16 of 8.
        stream[at + 3] = static_cast<uint8_t>((stream[at + 3] & 0x0F) | 0x70);
    }
    ::testing::internal::CaptureStderr();
    // The reference's own output to stderr is captured and thrown away first, so that the second
    // capture holds what our decode wrote and nothing else.
    const std::vector<uint8_t> theirs = mpeg::test::reference_decode(stream, {44100, 2, 0});
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    PcmWaveFormat format{};
    const std::vector<uint8_t> ours = front_decode(stream, {0, 2, 0}, format);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // More than ten frames must come out of the reference; with an empty one the comparison below
    // would pass without testing anything.
    ASSERT_GT(theirs.size(), 4608u * 10);
    ASSERT_GE(ours.size(), theirs.size());
    EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), ours.begin()));
}

TEST(MpegCoreTest, FramesWithoutSyncOrOfAnotherStreamAreNotDecoded) {
    const std::vector<uint8_t> stream = mpeg::test::encode_stream({44100, 2, 192});
    mpeg::MpegCodec codec;
    DecoderFront front(codec, full_device());
    PcmWaveFormat format{};
    std::vector<uint8_t> header(stream.begin(), stream.begin() + 4);
    ASSERT_GT(front.prepare(header.data(), 4, &format, {0, 2, 0}), 0);
    uint8_t out[4608];
    // Starting from -1 shows that a refused frame sets the report to 0 and does not just leave it
    // alone.
    int32_t report = -1;
    std::vector<uint8_t> garbage(1000, 0x12);
    EXPECT_EQ(front.decode_frame(&report, garbage.data(), out), 0);
    EXPECT_EQ(report, 0);
    std::vector<uint8_t> other_rate(stream.begin(), stream.begin() + 1000);
    // Clearing the two sampling bits and setting 01 leaves a valid header that no longer matches
    // the prepared 44100 Hz.
    other_rate[2] = static_cast<uint8_t>((other_rate[2] & ~0x0C) | 0x04);  // 48000 Hz
    EXPECT_EQ(front.decode_frame(&report, other_rate.data(), out), 0);
    // The stream still decodes afterwards.
    std::vector<uint8_t> first(stream.begin(), stream.begin() + 1000);
    EXPECT_EQ(front.decode_frame(&report, first.data(), out), 1);
    EXPECT_EQ(static_cast<uint32_t>(report) >> 16, 4608u);
    // 144 * 192000 / 44100 is 626.9, and an unpadded frame takes the whole part.
    EXPECT_EQ(report & 0xFFFF, 626);
}

// A player prepares the stream again for every start. At half rate mpg123
// falls back to its portable synthesis; a second stream on the same core once
// switched the used handle back and the next frame wrote past mpg123's buffers
// (the heap corruption aborts at the handle's release).
TEST(MpegCoreTest, AStreamPreparedAgainDecodesAsTheFirstTime) {
    const std::vector<uint8_t> stream = mpeg::test::encode_stream({44100, 2, 128});
    const std::vector<uint8_t> theirs = mpeg::test::reference_decode(stream, {22050, 2, 1});
    mpeg::MpegCodec codec;
    DecoderFront front(codec, full_device());
    // The second round repeats the first on the same front and codec. The third changes the
    // precision to 1 and must still give the same bytes as the one reference.
    for (const DecodeSettings settings : {DecodeSettings{1, 2, 0}, DecodeSettings{1, 2, 0}, DecodeSettings{1, 1, 0}}) {
        PcmWaveFormat format{};
        const std::vector<uint8_t> ours = decode_through(front, stream, settings, format);
        ASSERT_GE(ours.size(), theirs.size());
        EXPECT_TRUE(std::equal(theirs.begin(), theirs.end(), ours.begin()));
    }
}

}  // namespace
}  // namespace hl::decoder

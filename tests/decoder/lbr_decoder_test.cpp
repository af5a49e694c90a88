// The decoder objects of libqsadlbr: independent streams, reset, and what they refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "decoder/lbr_decoder.h"

namespace {

// Frames of random payload: every allocation the bit stream can state, lengths 9..200.
std::vector<uint8_t> random_stream(unsigned seed, int frames) {
    // The standard fixes the output of mt19937 for a given seed, so the same seed gives the same
    // stream on every run.
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f) {
        // The length byte counts itself, so the payload loop starts at 1: a length of 9 brings 8
        // random bytes. The upper limit of 200 keeps the length within one byte.
        const int length = 9 + static_cast<int>(rng() % 192);
        bytes.push_back(static_cast<uint8_t>(length));
        for (int i = 1; i < length; ++i) bytes.push_back(static_cast<uint8_t>(rng()));
    }
    return bytes;
}

// Walks the stream frame by frame on the decoder it is given, without resetting it, so the state
// left by earlier calls shows in the samples.
std::vector<int16_t> decode_all(LbrDecoder *decoder, const std::vector<uint8_t> &bytes) {
    std::vector<int16_t> pcm;
    int16_t frame[LBR_FRAME_SAMPLES];
    for (size_t at = 0; at < bytes.size();) {
        const size_t used = lbr_decoder_decode(decoder, bytes.data() + at, bytes.size() - at, frame);
        // EXPECT rather than ASSERT, as a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_EQ(used, bytes[at]);
        // A refused frame would leave the position where it is and the loop would never end.
        if (used == 0) break;
        pcm.insert(pcm.end(), frame, frame + LBR_FRAME_SAMPLES);
        at += used;
    }
    return pcm;
}

// Decodes on a new decoder with no history, which makes the result the reference for the other
// tests.
std::vector<int16_t> decode_fresh(const std::vector<uint8_t> &bytes) {
    LbrDecoder *decoder = lbr_decoder_create();
    std::vector<int16_t> pcm = decode_all(decoder, bytes);
    lbr_decoder_destroy(decoder);
    return pcm;
}

TEST(LbrDecoderObject, ResetForgetsThePreviousStream) {
    const auto first = random_stream(1, 30), second = random_stream(2, 30);
    const std::vector<int16_t> expected = decode_fresh(second);
    LbrDecoder *decoder = lbr_decoder_create();
    ASSERT_NE(decoder, nullptr);
    decode_all(decoder, first);
    // without a reset the filter bank still rings with the first stream
    EXPECT_NE(decode_all(decoder, second), expected);
    // Plays the first stream again, so that the reset starts from the same kind of leftover state
    // that has just been shown to change the output.
    decode_all(decoder, first);
    lbr_decoder_reset(decoder);
    EXPECT_EQ(decode_all(decoder, second), expected);
    lbr_decoder_destroy(decoder);
}

TEST(LbrDecoderObject, StreamsInParallelThreadsGiveTheOneByOneSamples) {
    std::vector<std::vector<uint8_t>> streams;
    std::vector<std::vector<int16_t>> alone;
    for (unsigned seed = 10; seed < 14; ++seed) {
        streams.push_back(random_stream(seed, 60));
        alone.push_back(decode_fresh(streams.back()));
    }
    // Sized before any thread starts. Each thread assigns only its own element and the vector
    // never grows meanwhile, so no lock is needed.
    std::vector<std::vector<int16_t>> parallel(2 * streams.size());
    std::vector<std::thread> threads;
    // Twice as many threads as streams: with four streams, threads 1 and 5 both decode stream 1,
    // so equal input also runs side by side. The index is captured by value because the loop goes
    // on changing it.
    for (size_t i = 0; i < parallel.size(); ++i)
        threads.emplace_back([&, i] { parallel[i] = decode_fresh(streams[i % streams.size()]); });
    for (auto &t : threads) t.join();
    for (size_t i = 0; i < parallel.size(); ++i) EXPECT_EQ(parallel[i], alone[i % streams.size()]) << i;
}

TEST(LbrDecoderObject, RefusesWhatIsNoWholeFrameAndLeavesAllAlone) {
    const std::vector<uint8_t> stream = random_stream(5, 3);
    const std::vector<int16_t> expected = decode_fresh(stream);
    LbrDecoder *decoder = lbr_decoder_create();
    int16_t pcm[LBR_FRAME_SAMPLES];
    // A marker value in every sample, so that a refused call that writes any output is noticed
    // below.
    std::fill(std::begin(pcm), std::end(pcm), int16_t{77});
    // A length byte of 0 is refused here, although LbrCore::decode takes it as an empty frame of
    // one byte.
    const uint8_t zero_length[4] = {0, 1, 2, 3};
    EXPECT_EQ(lbr_decoder_decode(decoder, zero_length, sizeof zero_length, pcm), 0u);
    // One byte less than the first frame states, the closest case to a whole frame.
    EXPECT_EQ(lbr_decoder_decode(decoder, stream.data(), stream[0] - 1u, pcm), 0u);
    EXPECT_EQ(lbr_decoder_decode(decoder, stream.data(), 0, pcm), 0u);
    EXPECT_EQ(lbr_decoder_decode(decoder, nullptr, 100, pcm), 0u);
    EXPECT_EQ(lbr_decoder_decode(decoder, stream.data(), stream.size(), nullptr), 0u);
    EXPECT_EQ(lbr_decoder_decode(nullptr, stream.data(), stream.size(), pcm), 0u);
    EXPECT_TRUE(std::all_of(std::begin(pcm), std::end(pcm), [](int16_t v) { return v == 77; }));
    // The refused calls must not have touched the filter memory either: the decoder still gives
    // the samples of a new one.
    EXPECT_EQ(decode_all(decoder, stream), expected);
    lbr_decoder_reset(nullptr);
    lbr_decoder_destroy(nullptr);
    lbr_decoder_destroy(decoder);
}

TEST(LbrDecoderObject, ReadsNothingPastTheFrame) {
    // A frame at the very end of its allocation, whose allocation asks for more bits than it
    // holds (all bands at 63 levels): the missing bits read as zeros.
    std::vector<uint8_t> frame(9, 0xFF);
    frame[0] = 9;
    // An array of exactly nine bytes ends where the frame ends, so an address sanitizer build
    // reports a read beyond it.
    auto *exact = new uint8_t[frame.size()];
    std::copy(frame.begin(), frame.end(), exact);
    LbrDecoder *decoder = lbr_decoder_create();
    int16_t pcm[LBR_FRAME_SAMPLES];
    EXPECT_EQ(lbr_decoder_decode(decoder, exact, frame.size(), pcm), 9u);
    // A frame of length 1 is nothing but its length byte; it is still accepted after the frame
    // whose bits ran out.
    const uint8_t empty[1] = {1};
    EXPECT_EQ(lbr_decoder_decode(decoder, empty, 1, pcm), 1u);
    delete[] exact;
    lbr_decoder_destroy(decoder);
}

}  // namespace

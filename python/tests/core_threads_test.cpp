// The Python package's coding core on several threads at once, as Python threads run it with
// the GIL released: each coder gives what it gives alone. Run under the sanitizers too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "python/src/lbr_stream.h"
#include "python/src/sound_decoding.h"

namespace hl::python {
namespace {

constexpr int kThreads = 6;

// Two seconds of a stereo sweep at 22050 Hz, interleaved.
std::vector<float> sweep() {
    std::vector<float> samples;
    for (int i = 0; i < 44100; ++i) {
        const double t = i / 22050.0;
        samples.push_back(static_cast<float>(0.4 * std::sin(2 * M_PI * (200 + 400 * t) * t)));
        samples.push_back(static_cast<float>(0.2 * std::sin(2 * M_PI * 1500 * t)));
    }
    return samples;
}

std::vector<uint8_t> encode_in_pieces(const std::vector<float> &samples, size_t piece) {
    LbrStreamEncoder encoder(22050, 2, 12, 31);
    std::vector<uint8_t> out;
    for (size_t at = 0; at < samples.size() / 2; at += piece)
        encoder.encode(samples.data() + 2 * at, std::min(piece, samples.size() / 2 - at), out);
    encoder.finish(out);
    return out;
}

template <typename Work>
void on_threads(Work work) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(work, i);
    for (std::thread &t : threads) t.join();
}

class CoreThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("HARBORLARK_DATA_DIR", HL_BUILD_DIR "/data", 0); }
};

TEST_F(CoreThreads, EncodersAndDecodersAtOnceGiveWhatOneGivesAlone) {
    const std::vector<float> samples = sweep();
    const std::vector<uint8_t> recording = encode_in_pieces(samples, 4096);
    const DecodedSound alone = decode_sound(recording.data(), recording.size(), "sweep", true);
    ASSERT_EQ(alone.kind, "LBR");
    ASSERT_GT(alone.pcm.size(), 16000u);

    std::vector<std::vector<uint8_t>> encoded(kThreads);
    std::vector<std::vector<int16_t>> read(kThreads), streamed(kThreads);
    on_threads([&](int i) {
        encoded[i] = encode_in_pieces(samples, 1000 + 333 * static_cast<size_t>(i));
        read[i] = decode_sound(recording.data(), recording.size(), "sweep", true).pcm;
        LbrStreamDecoder decoder;
        const size_t piece = 7 + 50 * static_cast<size_t>(i);
        for (size_t at = 0; at < recording.size(); at += piece)
            decoder.decode(recording.data() + at, std::min(piece, recording.size() - at), streamed[i]);
        decoder.flush(streamed[i]);
    });
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(encoded[i], recording) << i;
        EXPECT_EQ(read[i], alone.pcm) << i;
        EXPECT_EQ(streamed[i], alone.pcm) << i;
    }
}

TEST_F(CoreThreads, MpegStreamsDecodeAtOnce) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("core_threads_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string wav = (folder / "tone.wav").string(), mp2 = (folder / "tone.mp2").string();
    const std::string make =
        "sox -n -r 32000 -c 2 -b 16 " + wav + " synth 1 sine 440 && twolame --quiet " + wav + " " + mp2;
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "sox and twolame make the stream";
    std::ifstream in(mp2, std::ios::binary);
    const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    const DecodedSound alone = decode_sound(stream.data(), stream.size(), "tone", true);
    ASSERT_EQ(alone.kind, "MPEG");
    ASSERT_EQ(alone.channels, 2);
    std::vector<std::vector<int16_t>> decoded(kThreads);
    on_threads([&](int i) { decoded[i] = decode_sound(stream.data(), stream.size(), "tone", true).pcm; });
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(decoded[i], alone.pcm) << i;
}

}  // namespace
}  // namespace hl::python

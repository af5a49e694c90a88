// The encoder objects: independent streams in any threads, the same bytes as the library-wide
// encoder, and what they refuse.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "common/lbr_format.h"
#include "encoder/lbr_encoder.h"
#include "tests/encoder/encoder_fixture.h"
#include "tests/support/scratch_dir.h"

namespace hl::lbrenc::test {
namespace {

namespace fs = std::filesystem;

// Encodes synthetic streams of 40 frames through separately created encoder objects and compares
// the results byte for byte, between call sizes, between threads and with the library-wide
// encoder. A stream is created, primed if it has a history, coded in a loop whose last call is
// final, and destroyed. The library-wide path repeats these steps through its one shared encoder,
// so it runs only on the main thread. The remaining tests cover the error codes of creation and
// show that a refused call leaves a stream where it was.
struct Stream {
    int kbps;
    int sf_spread;
    std::vector<int16_t> prime;  // history before the stream
    std::vector<int16_t> pcm;    // whole frames
};

// The generators are seeded, so each call returns identical streams. Together they cover no
// priming, 500 samples of it and 1500, which is more than an encoder keeps.
std::vector<Stream> streams() {
    auto speechlike = sine(40 * kFrame, 300, 9000);
    auto buzz = noise(40 * kFrame, 2500, 7);
    // The scaled sum cannot overflow 16 bits: at most 4500 from the tone and 10922 from the noise.
    for (size_t i = 0; i < speechlike.size(); ++i)
        speechlike[i] = static_cast<int16_t>(speechlike[i] / 2 + buzz[i] / 3);
    return {{12, 31, {}, speechlike},
            {16, 21, sine(500, 1000, 4000), noise(40 * kFrame, 6000, 3)},
            {8, 15, noise(1500, 300, 5), sine(40 * kFrame, 2500, 12000)}};
}

// The caller owns the encoder returned. The error starts at 1, so a successful create has to
// overwrite it with LBRENC_OK.
LbrEncoder *create(const Stream &s) {
    int error = 1;
    LbrEncoder *encoder = lbr_encoder_create(s.kbps, s.sf_spread, data_dir().c_str(), &error);
    EXPECT_EQ(error, LBRENC_OK);
    if (encoder != nullptr && !s.prime.empty()) lbr_encoder_prime(encoder, s.prime.data(), s.prime.size());
    return encoder;
}

// The stream coded `per_call` frames at a time, the last call final.
std::vector<uint8_t> encode_object(const Stream &s, size_t per_call) {
    LbrEncoder *encoder = create(s);
    if (encoder == nullptr) return {};
    std::vector<uint8_t> bytes;
    const size_t frames = s.pcm.size() / kFrame;
    // Room for the largest possible frames, since a buffer below that worst case is refused. One
    // trailer is enough because only the last call is final.
    std::vector<uint8_t> out(LBR_MAX_FRAME_BYTES * per_call + LBR_TRAILER_BYTES);
    for (size_t f = 0; f < frames; f += per_call) {
        // The last call may be short: 40 frames taken 7 at a time make five calls of 7 and one of
        // 5.
        size_t n = std::min(per_call, frames - f);
        size_t written =
            lbr_encoder_encode(encoder, s.pcm.data() + f * kFrame, n, out.data(), out.size(), f + n == frames);
        bytes.insert(bytes.end(), out.begin(), out.begin() + static_cast<long>(written));
    }
    lbr_encoder_destroy(encoder);
    return bytes;
}

// The same through the library-wide encoder, one frame a call.
std::vector<uint8_t> encode_exports(const Stream &s) {
    // The exports take the path of a file in the data directory, while the objects take the
    // directory itself.
    EXPECT_EQ(LBRENCOPEN(static_cast<int16_t>(s.kbps), static_cast<int16_t>(s.sf_spread), data_path().c_str()),
              LBRENC_OK);
    if (!s.prime.empty()) LBRENCPRIME(s.prime.data(), static_cast<uint16_t>(s.prime.size()));
    std::vector<uint8_t> bytes;
    uint8_t out[LBR_MAX_FRAME_BYTES + LBR_TRAILER_BYTES];
    const size_t frames = s.pcm.size() / kFrame;
    for (size_t f = 0; f < frames; ++f) {
        uint16_t n = LBRENCODE(s.pcm.data() + f * kFrame, out, 1, f + 1 == frames);
        bytes.insert(bytes.end(), out, out + n);
    }
    LBRENCCLOSE();
    return bytes;
}

TEST(EncoderObject, GivesTheExportsBytesInAnyCallSize) {
    for (const Stream &s : streams()) {
        // the exports' trailer counts frames since the library loaded, a new object from 0
        std::vector<uint8_t> exported = encode_exports(s);
        std::vector<uint8_t> single = encode_object(s, 1);
        ASSERT_EQ(single.size(), exported.size()) << s.kbps;
        // The last four bytes are the two counter bytes, the length and the checksum. The counter
        // differs between the two encoders and the checksum follows it, so they stay out of the
        // comparison.
        EXPECT_TRUE(std::equal(single.begin(), single.end() - 4, exported.begin())) << s.kbps;
        EXPECT_EQ(single[single.size() - 3], 40) << "frame counter";
        // Both sides come from new objects counting from 0, so here the trailer must match as
        // well.
        EXPECT_EQ(encode_object(s, 7), single) << s.kbps;
        EXPECT_EQ(encode_object(s, 40), single) << s.kbps;
    }
}

TEST(EncoderObject, StreamsInParallelThreadsGiveTheOneByOneBytes) {
    const std::vector<Stream> all = streams();
    std::vector<std::vector<uint8_t>> alone;
    for (const Stream &s : all) alone.push_back(encode_object(s, 1));
    constexpr int kRounds = 3;
    // Sized before any thread starts: each thread assigns only its own element and the vector
    // never reallocates under them.
    std::vector<std::vector<uint8_t>> parallel(all.size() * kRounds);
    std::vector<std::thread> threads;
    // Nine threads run, three to a stream, with differing call sizes: stream 0 is coded by 1, 4
    // and 3 frames a call.
    for (size_t i = 0; i < parallel.size(); ++i)
        threads.emplace_back([&, i] { parallel[i] = encode_object(all[i % all.size()], 1 + i % 4); });
    for (auto &t : threads) t.join();
    for (size_t i = 0; i < parallel.size(); ++i) EXPECT_EQ(parallel[i], alone[i % all.size()]) << "stream " << i;
}

TEST(EncoderObject, CreateReportsWhatIsWrong) {
    const hl::testing::ScratchDir scratch("hl-encoder-object");
    // Two nested names of 100 characters make the path long while each name stays within usual
    // file system limits.
    const fs::path deep = scratch.path() / std::string(100, 'd') / std::string(100, 'e');
    fs::create_directories(deep);
    for (const char *name : {"TCP32.BIN", "TAT32.BIN"}) fs::copy_file(data_dir() + name, deep / name);
    struct Case {
        int kbps;
        std::string dir;
        // A separate flag, because a std::string cannot hold a null pointer.
        bool null_dir;
        int expected;
    };
    const std::string no_slash = data_dir().substr(0, data_dir().size() - 1);
    const Case cases[] = {
        {12, "", true, LBRENC_BAD_DATA_PATH},
        {12, "", false, LBRENC_BAD_DATA_PATH},
        {12, data_dir() + "missing/", false, LBRENC_BAD_DATA_FILES},
        {LBRENC_MAX_KBPS + 1, data_dir(), false, LBRENC_BAD_RATE},
        {LBRENC_MAX_KBPS, data_dir(), false, LBRENC_OK},
        {12, no_slash, false, LBRENC_OK},
        {12, deep.string(), false, LBRENC_OK},  // far beyond the exports' 127 characters
    };
    for (const Case &c : cases) {
        int error = 99;
        LbrEncoder *encoder = lbr_encoder_create(c.kbps, 31, c.null_dir ? nullptr : c.dir.c_str(), &error);
        EXPECT_EQ(error, c.expected) << c.dir;
        EXPECT_EQ(encoder != nullptr, c.expected == LBRENC_OK) << c.dir;
        // In the refused cases this passes null, which destroy must accept.
        lbr_encoder_destroy(encoder);
    }
    // The error pointer is optional, even when creation fails.
    EXPECT_EQ(lbr_encoder_create(12, 31, nullptr, nullptr), nullptr);
}

TEST(EncoderObject, RefusedCallsChangeNothing) {
    const Stream s = streams()[0];
    LbrEncoder *encoder = create(s);
    ASSERT_NE(encoder, nullptr);
    // Exactly two worst-case frames with no trailer, so one byte less must be refused for two
    // frames, however small they would turn out.
    std::vector<uint8_t> out(2 * LBR_MAX_FRAME_BYTES);
    EXPECT_EQ(lbr_encoder_encode(encoder, s.pcm.data(), 0, out.data(), out.size(), 0), 0u);
    EXPECT_EQ(lbr_encoder_encode(encoder, s.pcm.data(), 2, out.data(), out.size() - 1, 0), 0u);
    EXPECT_EQ(lbr_encoder_encode(encoder, nullptr, 1, out.data(), out.size(), 0), 0u);
    EXPECT_EQ(lbr_encoder_encode(encoder, s.pcm.data(), 1, nullptr, out.size(), 0), 0u);
    EXPECT_EQ(lbr_encoder_encode(nullptr, s.pcm.data(), 1, out.data(), out.size(), 0), 0u);
    EXPECT_EQ(lbr_encoder_prime(nullptr, s.pcm.data(), 10), 0u);
    lbr_encoder_destroy(nullptr);
    // the refusals left the stream at its start
    size_t n = lbr_encoder_encode(encoder, s.pcm.data(), 1, out.data(), out.size(), 0);
    // A new object gives the reference. Its first call is not final either, so both first frames
    // come without a trailer.
    std::vector<uint8_t> first = encode_object(s, 1);
    EXPECT_TRUE(n > 0 && std::equal(out.begin(), out.begin() + static_cast<long>(n), first.begin()));
    lbr_encoder_destroy(encoder);
}

// Reopening is how the exports' encoder goes from stream to stream: a fresh start except for
// the frame counter; a failed reopen codes nothing until the next one succeeds.
TEST(EncoderObject, ReopenStartsAStreamAndKeepsCountingFrames) {
    const Stream s = streams()[1];
    const std::vector<uint8_t> alone = encode_object(s, 40);
    LbrEncoder *encoder = create(s);
    ASSERT_NE(encoder, nullptr);
    std::vector<uint8_t> out(40 * LBR_MAX_FRAME_BYTES);
    ASSERT_GT(lbr_encoder_encode(encoder, s.pcm.data(), 40, out.data(), out.size(), 1), 0u);
    EXPECT_EQ(lbr_encoder_reopen(encoder, s.kbps, s.sf_spread, (data_dir() + "missing").c_str()),
              LBRENC_BAD_DATA_FILES);
    EXPECT_EQ(lbr_encoder_prime(encoder, s.prime.data(), s.prime.size()), 0u);
    EXPECT_EQ(lbr_encoder_encode(encoder, s.pcm.data(), 1, out.data(), out.size(), 0), 0u);
    EXPECT_EQ(lbr_encoder_reopen(encoder, s.kbps, s.sf_spread, data_dir().c_str()), LBRENC_OK);
    lbr_encoder_prime(encoder, s.prime.data(), s.prime.size());
    const size_t n = lbr_encoder_encode(encoder, s.pcm.data(), 40, out.data(), out.size(), 1);
    ASSERT_EQ(n, alone.size());
    EXPECT_TRUE(std::equal(alone.begin(), alone.end() - 4, out.begin()));
    EXPECT_EQ(out[n - 3], 80) << "frame counter";
    lbr_encoder_destroy(encoder);
    EXPECT_EQ(lbr_encoder_reopen(nullptr, 12, 31, data_dir().c_str()), LBRENC_BAD_DATA_PATH);
}

}  // namespace
}  // namespace hl::lbrenc::test

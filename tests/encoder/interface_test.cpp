// The encoder's exports: opening, refused calls, staging and priming, the trailer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/encoder/encoder_fixture.h"
#include "tests/support/scratch_dir.h"

namespace hl::lbrenc::test {
namespace {

namespace fs = std::filesystem;

using hl::testing::ScratchDir;
using hl::testing::write_file;

// Exercises the library-wide encoder through its exports, from opening to closing. All tests share
// that one encoder, so each leaves it closed, mostly through OpenEncoder's destructor. The frame
// counter outlives a close, which is why tests compare differences from an earlier reading rather
// than fixed values. Damaged data files are written to scratch directories, and priming is checked
// against a second stream that is fed the same history as ordinary input.
void copy_data(const ScratchDir &dir, const std::string &name) {
    fs::copy_file(data_dir() + name, dir.file(name), fs::copy_options::overwrite_existing);
}

// The frame counter as the trailer of a one-frame final call reports it.
uint16_t counter_after_final_call() {
    // Reading the counter codes a frame itself, so each reading advances it by one and feeds
    // silence to the stream. The encoder must be open, as the offsets below count back from the
    // returned size.
    std::vector<int16_t> silence(kFrame, 0);
    uint8_t out[300];
    uint16_t n = LBRENCODE(silence.data(), out, 1, 1);
    return static_cast<uint16_t>(out[n - 4] << 8 | out[n - 3]);
}

TEST(EncoderOpen, RefusesBadDataPaths) {
    std::string long_path = data_dir() + std::string(128, 'x');
    // The last 128 characters are all 'x', and the slash put first gives the path a directory
    // part. Its length, one above the accepted 127, is then what gets it refused.
    long_path = long_path.substr(long_path.size() - 128);
    long_path[0] = '/';
    EXPECT_EQ(LBRENCOPEN(8, 21, long_path.c_str()), -1);
    EXPECT_EQ(LBRENCOPEN(8, 21, "tat32.bin"), -1);
    EXPECT_EQ(LBRENCOPEN(8, 21, nullptr), -1);
    std::vector<int16_t> pcm(kFrame, 0);
    uint8_t out[300];
    // A refused open leaves the encoder closed, so encoding yields no bytes.
    EXPECT_EQ(LBRENCODE(pcm.data(), out, 1, 0), 0);
}

TEST(EncoderOpen, RefusesRatesWhoseFramesCouldOutgrowTheLengthByte) {
    std::vector<int16_t> pcm(kFrame, 0);
    uint8_t out[300];
    for (int kbps : {LBRENC_MAX_KBPS + 1, 42, 100, INT16_MAX}) {
        EXPECT_EQ(LBRENCOPEN(static_cast<int16_t>(kbps), 21, data_path().c_str()), LBRENC_BAD_RATE) << kbps;
        EXPECT_EQ(LBRENCODE(pcm.data(), out, 1, 0), 0) << "left closed";
    }
    // At the highest rate every frame, trailer included, still states its own length.
    OpenEncoder enc(LBRENC_MAX_KBPS);
    ASSERT_EQ(enc.result, LBRENC_OK);
    // Clipped loud noise and very faint noise drive the coder at both ends of its level range.
    std::vector<int16_t> loud = noise(30 * kFrame, 20000, 11);
    std::vector<int16_t> quiet = noise(30 * kFrame, 40, 12);
    for (const auto *signal : {&loud, &quiet}) {
        for (size_t at = 0; at < signal->size(); at += kFrame) {
            // Each call is final, so each frame carries its trailer and is as long as it can get.
            uint16_t n = LBRENCODE(signal->data() + at, out, 1, 1);
            ASSERT_GT(n, 0);
            EXPECT_EQ(out[0], n);
            EXPECT_LE(n, 255);
        }
    }
}

TEST(EncoderOpen, AcceptsBackslashAndPathsJustUnderTheLimit) {
    ScratchDir dir;
    copy_data(dir, "TCP32.BIN");
    copy_data(dir, "TAT32.BIN");
    std::string path = dir.file("x");
    // Pads the file name up to the longest accepted path. No file of that name exists: only the
    // directory part is used to find the data files.
    path.resize(127, 'x');
    EXPECT_EQ(LBRENCOPEN(8, 21, path.c_str()), 0);
    LBRENCCLOSE();
    // a backslash separates the directory too: the files are then named "<dir>\TCP32.BIN"
    fs::copy_file(data_dir() + "TCP32.BIN", dir.file("sub\\TCP32.BIN"));
    fs::copy_file(data_dir() + "TAT32.BIN", dir.file("sub\\TAT32.BIN"));
    EXPECT_EQ(LBRENCOPEN(8, 21, dir.file("sub\\tat32.bin").c_str()), 0);
    LBRENCCLOSE();
}

TEST(EncoderOpen, RefusesMissingShortAndInconsistentDataFiles) {
    ScratchDir dir;
    auto tcp = read_file(data_dir() + "TCP32.BIN");
    auto tat = read_file(data_dir() + "TAT32.BIN");
    // The patches below rely on these sizes. The partition file holds a count at 0, line ranges
    // from 4 and three float tables from 244, 484 and 724. With 60 entries each, the last table
    // ends at 724 + 240 = 964.
    ASSERT_EQ(tcp.size(), 964u);
    ASSERT_EQ(tat.size(), 2048u);
    // Takes the bytes by value, so each case patches a fresh copy and the good tables stay intact.
    auto with = [](std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> patch) {
        std::copy(patch.begin(), patch.end(), bytes.begin() + static_cast<long>(at));
        return bytes;
    };
    // A quiet NaN as a little-endian float, 0x7FC00000.
    std::vector<uint8_t> nan = {0x00, 0x00, 0xC0, 0x7F};
    struct Case {
        const char *what;
        std::vector<uint8_t> tcp, tat;
    };
    // Each case spoils one thing only. A count of 61 is one more than the tables have room for,
    // offset 8 is the first line of the second partition, and the bytes 0, 0, 0x80, 0xBF are the
    // float -1.
    const Case cases[] = {
        {"short partition file", {tcp.begin(), tcp.end() - 1}, tat},
        {"long threshold file", tcp,
         [&] {
             auto t = tat;
             t.push_back(0);
             return t;
         }()},
        {"no partitions", with(tcp, 0, {0, 0}), tat},
        {"61 partitions", with(tcp, 0, {61, 0}), tat},
        {"gap between partitions", with(tcp, 8, {2, 0}), tat},
        {"lines 0..127 not covered", with(tcp, 0, {10, 0}), tat},
        {"bark not finite", with(tcp, 244, nan), tat},
        {"minimum SNR not finite", with(tcp, 484, nan), tat},
        {"threshold not finite", tcp, with(tat, 40, nan)},
        {"negative threshold", tcp, with(tat, 40, {0, 0, 0x80, 0xBF})},
    };
    for (const Case &c : cases) {
        // Both files are rewritten for each case, so no damage carries over from the one before.
        write_file(dir.file("TCP32.BIN"), c.tcp);
        write_file(dir.file("TAT32.BIN"), c.tat);
        EXPECT_EQ(LBRENCOPEN(8, 21, dir.file("tat32.bin").c_str()), -2) << c.what;
        std::vector<int16_t> pcm(kFrame, 0);
        uint8_t out[300];
        EXPECT_EQ(LBRENCODE(pcm.data(), out, 1, 0), 0) << c.what;
    }
    fs::remove(dir.file("TAT32.BIN"));
    EXPECT_EQ(LBRENCOPEN(8, 21, dir.file("tat32.bin").c_str()), -2);
    // The threshold file is restored first, so that only the partition file is missing in the last
    // check.
    write_file(dir.file("TAT32.BIN"), tat);
    fs::remove(dir.file("TCP32.BIN"));
    EXPECT_EQ(LBRENCOPEN(8, 21, dir.file("tat32.bin").c_str()), -2);
}

TEST(EncoderCalls, ClosedEncoderAndBadCountsChangeNothing) {
    // One frame more than the 21 a call may take, so even the refused count of 22 has real input
    // behind it.
    std::vector<int16_t> pcm(22 * kFrame, 0);
    uint8_t out[22 * 300];
    LBRENCCLOSE();
    EXPECT_EQ(LBRENCODE(pcm.data(), out, 1, 1), 0);
    EXPECT_EQ(LBRENCPRIME(pcm.data(), 100), 0);
    // Closing an encoder that is already closed still returns 0.
    EXPECT_EQ(LBRENCCLOSE(), 0);

    OpenEncoder enc(8);
    ASSERT_EQ(enc.result, 0);
    uint16_t before = counter_after_final_call();
    EXPECT_EQ(LBRENCODE(pcm.data(), out, 0, 1), 0);
    EXPECT_EQ(LBRENCODE(pcm.data(), out, 22, 1), 0);
    EXPECT_EQ(LBRENCODE(pcm.data(), out, 65535, 1), 0);
    // Only this reading's own frame was added, so the three refused calls counted nothing. The
    // cast lets the expected value wrap with the 16-bit counter.
    EXPECT_EQ(counter_after_final_call(), static_cast<uint16_t>(before + 1));
    EXPECT_EQ(LBRENCODE(pcm.data(), out, 21, 0), 21 * 9);
    // 23 is the previous reading's frame, the 21 frames of the accepted call and this reading's
    // own.
    EXPECT_EQ(counter_after_final_call(), static_cast<uint16_t>(before + 23));
}

TEST(EncoderCalls, CounterSurvivesReopening) {
    uint16_t before;
    {
        // The inner scope closes the first encoder before the second one opens.
        OpenEncoder enc(8);
        before = counter_after_final_call();
    }
    OpenEncoder enc(16);
    EXPECT_EQ(counter_after_final_call(), static_cast<uint16_t>(before + 1));
}

TEST(EncoderCalls, SilenceGivesNineByteFrames) {
    for (int kbps : {8, 9, 10, 12, 14, 16}) {
        OpenEncoder enc(kbps);
        ASSERT_EQ(enc.result, 0);
        std::vector<int16_t> silence(3 * kFrame, 0);
        uint8_t out[3 * 300];
        // A silent frame takes 8 length bits, 56 allocation bits and 5 base bits, 69 in all,
        // padded to 72 bits or 9 bytes. The rate plays no part.
        ASSERT_EQ(LBRENCODE(silence.data(), out, 3, 0), 27) << kbps;
        for (int f = 0; f < 3; ++f) {
            const uint8_t *frame = out + 9 * f;
            EXPECT_EQ(frame[0], 9);
            // 56 zero allocation bits, a base of 31, zero padding
            const uint8_t expected[9] = {9, 0, 0, 0, 0, 0, 0, 0, 0xF8};
            EXPECT_TRUE(std::equal(frame, frame + 9, expected)) << kbps << " frame " << f;
        }
    }
}

TEST(EncoderCalls, FinalTrailerGoesOnTheLastFrameOnly) {
    OpenEncoder enc(12);
    auto pcm = noise(3 * kFrame, 3000);
    uint8_t out[3 * 300];
    uint16_t total = LBRENCODE(pcm.data(), out, 3, 1);
    // Each frame starts with its own length, so the frames are found by stepping from one length
    // byte to the next.
    int a = out[0];
    int b = out[a];
    const uint8_t *last = out + a + b;
    int c = last[0];
    ASSERT_EQ(total, a + b + c);
    // The trailer is the last 8 bytes: four of 0xAA, two of counter, the length and the checksum.
    // The length byte counts the trailer too.
    int l = c - 8;
    EXPECT_EQ(std::vector<uint8_t>(last + l, last + l + 4), std::vector<uint8_t>(4, 0xAA));
    EXPECT_EQ(last[l + 6], c);
    uint8_t sum = 0;
    for (int i = 0; i < c; ++i) sum = static_cast<uint8_t>(sum + last[i]);
    EXPECT_EQ(sum, 0xFF);  // the checksum completes the sum of the frame to all ones
    EXPECT_NE(std::vector<uint8_t>(out + a - 4, out + a), std::vector<uint8_t>(4, 0xAA));
}

// Frames of a primed stream and of an unprimed one fed with the primed history first: each
// primed frame must equal the unprimed stream's next one once the filter bank and the
// measure's history have seen the same samples (two frames).
void expect_primed_history(const std::vector<int16_t> &prime, uint16_t taken, const std::vector<int16_t> &history,
                           const std::vector<int16_t> &input) {
    std::vector<std::vector<uint8_t>> primed;
    {
        // The scopes keep the two streams apart, since both run on the same library-wide encoder.
        OpenEncoder enc(16);
        ASSERT_EQ(LBRENCPRIME(prime.data(), static_cast<uint16_t>(prime.size())), taken);
        primed = encode_frames(input);
    }
    std::vector<int16_t> whole = history;
    whole.insert(whole.end(), input.begin(), input.end());
    std::vector<std::vector<uint8_t>> reference;
    {
        OpenEncoder enc(16);
        reference = encode_frames(whole);
    }
    ASSERT_GT(primed.size(), 3u);
    ASSERT_GT(reference.size(), primed.size());
    // The reference is one frame ahead for each history tested. With 384 samples of history, its
    // frame f + 1 is fed the same input as primed frame f.
    for (size_t f = 2; f < primed.size(); ++f) EXPECT_EQ(primed[f], reference[f + 1]) << "frame " << f;
    // More than a silent frame's 9 bytes, so the match above is between frames with coded bands.
    EXPECT_GT(primed[2].size(), 9u);
}

TEST(EncoderPrime, ShortPrimeEndsTheHistory) {
    auto tone = sine(100 + 8 * kFrame, 1062, 8000);
    std::vector<int16_t> prime(tone.begin(), tone.begin() + 100);
    // 284 zeros and the 100 primed samples fill one frame of 384: a short prime sits at the end of
    // the history with silence before it.
    std::vector<int16_t> history(284, 0);
    history.insert(history.end(), prime.begin(), prime.end());
    expect_primed_history(prime, 100, history, {tone.begin() + 100, tone.end()});
}

TEST(EncoderPrime, LongPrimeKeepsItsLast1152Samples) {
    auto tone = sine(2000 + 8 * kFrame, 687, 8000);
    std::vector<int16_t> prime(tone.begin(), tone.begin() + 2000);
    // Of the 2000 samples the first 848 are dropped, and the return value counts the 1152 kept,
    // which is three frames. The input continues the tone at sample 2000 without a break in phase.
    expect_primed_history(prime, 1152, {prime.end() - 1152, prime.end()}, {tone.begin() + 2000, tone.end()});
}

TEST(EncoderPrime, EmptyPrimeIsASilentHistory) {
    auto tone = sine(8 * kFrame, 1062, 8000);
    // No samples are taken, yet the reference still needs one silent frame in front to line up.
    expect_primed_history({}, 0, std::vector<int16_t>(kFrame, 0), tone);
}

TEST(EncoderPrime, RequiresAnOpenEncoder) {
    // No encoder is opened here; the test relies on the earlier ones having closed theirs.
    std::vector<int16_t> pcm(10, 1);
    EXPECT_EQ(LBRENCPRIME(pcm.data(), 10), 0);
}

}  // namespace
}  // namespace hl::lbrenc::test

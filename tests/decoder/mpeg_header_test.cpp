/*
 * Checks how the frame length is found: from the bit rate and sampling fields when the header
 * names a rate, or from the distance between syncs when the stream is free format. examine_header
 * takes a buffer with its size, fills a FrameHeaderInfo and returns the length, with 0 for no
 * usable length. The last test checks get_head_info, which splits the four header bytes into their
 * separate fields.
 */
#include "decoder/front/header_fields.h"
#include "decoder/mpeg/mpeg_header.h"

#include <gtest/gtest.h>

#include <vector>

namespace hl::mpeg {
namespace {

struct LengthCase {
    uint8_t bytes[4];
    int expected;
};

class FrameLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(FrameLengthTest, FromTheHeader) {
    const LengthCase &c = GetParam();
    FrameHeaderInfo header{};
    // Just the four header bytes are given, so the length has to come from the fields alone.
    EXPECT_EQ(examine_header(c.bytes, 4, header), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, FrameLengthTest,
    ::testing::Values(LengthCase{{0xFF, 0xFD, 0xC0, 0x00}, 835},   // MPEG-1 Layer II 256 kbit/s 44100 Hz
                      LengthCase{{0xFF, 0xFD, 0xC4, 0x00}, 768},   // 48000 Hz
                      LengthCase{{0xFF, 0xFD, 0xC8, 0x00}, 1152},  // 32000 Hz
                      LengthCase{{0xFF, 0xF5, 0x80, 0xC0}, 417},   // MPEG-2 Layer II 64 kbit/s 22050 Hz
                      LengthCase{{0xFF, 0xFF, 0x40, 0x00}, 136},   // Layer I 128 kbit/s 44100 Hz
                      LengthCase{{0xFF, 0xFB, 0x90, 0x00}, 0},     // Layer III
                      LengthCase{{0xFF, 0xF9, 0x90, 0x00}, 0},     // reserved layer
                      LengthCase{{0xFF, 0xFD, 0xF0, 0x00}, 0},     // forbidden bit rate
                      LengthCase{{0xFF, 0xFD, 0x9C, 0x00}, 0},     // reserved sampling frequency
                      LengthCase{{0xFF, 0xED, 0x90, 0x00}, 0},     // no sync
                      LengthCase{{0xFF, 0xFD, 0x00, 0x00}, 0}));   // free format with nothing to search

// A free-format stream: headers every `length` bytes, the first one padded
// when `padded_first` is set.
std::vector<uint8_t> free_format(int frames, int length, bool padded_first = false) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < frames; ++i) {
        const bool padded = padded_first && i == 0;
        // Bit rate index 0 marks free format, and 0x06 differs from 0x04 by the padding bit. The
        // filler 0x55 cannot be taken for a sync.
        const std::vector<uint8_t> header = {0xFF, 0xFD, static_cast<uint8_t>(padded ? 0x06 : 0x04), 0xC4};
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.resize(bytes.size() + length - 4 + (padded ? 1 : 0), 0x55);
    }
    return bytes;
}

TEST(FreeFormatTest, TheChainOfSyncsGivesTheFrameLength) {
    FrameHeaderInfo header{};
    std::vector<uint8_t> stream = free_format(8, 96);
    EXPECT_EQ(examine_header(stream.data(), static_cast<int>(stream.size()), header), 96);
    EXPECT_EQ(header.valid, 1);
    stream = free_format(8, 96, true);
    // The second header is 97 bytes after the first, but the answer is 96: the length is given
    // without the padding byte.
    EXPECT_EQ(examine_header(stream.data(), static_cast<int>(stream.size()), header), 96);
}

TEST(FreeFormatTest, FalseSyncsInsideAFrameAreSkipped) {
    std::vector<uint8_t> stream = free_format(8, 200);
    // Taking the nearest sync as the next frame would give 50; no further header follows at that
    // distance.
    stream[50] = 0xFF;
    stream[51] = 0xFD;
    FrameHeaderInfo header{};
    EXPECT_EQ(examine_header(stream.data(), static_cast<int>(stream.size()), header), 200);
}

TEST(FreeFormatTest, WithoutASecondSyncThereIsNoLength) {
    std::vector<uint8_t> stream = free_format(1, 3000);
    FrameHeaderInfo header{};
    EXPECT_EQ(examine_header(stream.data(), static_cast<int>(stream.size()), header), 0);
    // A length beyond 10000 counts as 10000: a buffer of that size claiming
    // more is not read past its end.
    stream = free_format(1, 10000);
    // The buffer holds 10000 bytes while the call claims 30000, so this relies on the limit inside
    // examine_header.
    EXPECT_EQ(examine_header(stream.data(), 30000, header), 0);
}

TEST(HeadInfoTest, FillsTheFieldsOfASyncedHeader) {
    const uint8_t bytes[4] = {0xFF, 0xFC, 0x9B, 0x6D};
    FrameHeaderInfo info;
    ASSERT_EQ(decoder::get_head_info(&info, bytes), 1);
    EXPECT_EQ(info.valid, 0x0FFF);
    const int16_t fields[12] = {1, 2, 0, 9, 2, 1, 1, 1, 2, 1, 1, 1};
    const int16_t got[12] = {info.id,       info.layer,       info.protection, info.bitrate_index,  info.sampling_index,
                             info.padding,  info.private_bit, info.mode,       info.mode_extension, info.copyright,
                             info.original, info.emphasis};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(got[i], fields[i]) << "field " << i + 1;

    const uint8_t lbr[4] = {'Q', 'U', 'O', 'R'};
    // The same info is used again, so a refused header must clear the fields that the accepted one
    // filled.
    EXPECT_EQ(decoder::get_head_info(&info, lbr), 0);
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(info.layer, 0);
}

}  // namespace
}  // namespace hl::mpeg

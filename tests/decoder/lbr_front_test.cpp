/*
 * Feeds hand-made header buffers to a DecoderFront that works with the LBR codec, and checks the
 * wave format, frame length and result codes. prepare examines a buffer and returns either 768,
 * the PCM bytes of one frame, or an error code. A successful prepare has to come before
 * decode_frame. One test also calls examine_tag_block directly to see the bit rate and header
 * fields.
 */
#include "decoder/front/front.h"
#include "decoder/lbr/lbr_codec.h"
#include "decoder/lbr/tag_block.h"
#include "tests/support/lbr_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace hl::decoder {
namespace {

using hl::testing::lbr_tag_block;

// The tag block goes to offset 16 in the 32-byte and the 255-byte form alike; the rest stays zero.
// The size must leave room for the block after those 16 bytes.
std::vector<uint8_t> header_block(uint8_t first, const std::vector<uint8_t> &block, size_t size = 32) {
    std::vector<uint8_t> bytes(size, 0);
    bytes[0] = first;
    std::copy(block.begin(), block.end(), bytes.begin() + 16);
    return bytes;
}

class LbrFrontTest : public ::testing::Test {
protected:
    // Takes the buffer by non-const reference because the front may rewrite it, which one test
    // below looks for. The size is passed as int16_t, so buffers must stay below 32768 bytes.
    int16_t prepare(std::vector<uint8_t> &bytes, DecodeSettings settings = {1, 2, 0}) {
        return front_.prepare(bytes.data(), static_cast<int16_t>(bytes.size()), &format_, settings);
    }

    // Declared before front_ because members are built in this order and front_ takes the codec in
    // its constructor.
    lbr::LbrCodec codec_;
    DecoderFront front_{codec_, DeviceCaps{}};  // no device: 8-bit mono 11025 Hz limits
    PcmWaveFormat format_{};
};

TEST_F(LbrFrontTest, AnnouncesSixteenBitMono8000HzWhateverTheSettingsOrDevice) {
    for (DecodeSettings settings : {DecodeSettings{0, 0, 0}, DecodeSettings{2, 3, 3}, DecodeSettings{1, 2, 0}}) {
        std::vector<uint8_t> bytes = header_block(' ', lbr_tag_block("QUOR", 2, 54));
        EXPECT_EQ(prepare(bytes, settings), 768);
        // The unary plus gives EXPECT_EQ a copy to bind to instead of the field itself, which
        // matters for fields of a packed struct.
        EXPECT_EQ(+format_.format_tag, 1);
        EXPECT_EQ(+format_.channels, 1);
        EXPECT_EQ(+format_.samples_per_sec, 8000u);
        EXPECT_EQ(+format_.avg_bytes_per_sec, 16000u);
        EXPECT_EQ(+format_.block_align, 2);
        EXPECT_EQ(+format_.bits_per_sample, 16);
    }
    EXPECT_EQ(front_.frame_length(), 54);
}

TEST_F(LbrFrontTest, TagBlockLayouts) {
    std::vector<uint8_t> spaced = header_block(' ', lbr_tag_block("QUOR", 2, 54));
    FrameHeaderInfo header{};
    int32_t bit_rate = 0;
    EXPECT_EQ(lbr::examine_tag_block(spaced.data(), 32, header, &bit_rate), 54);
    // 54 bytes are 432 bits per 48 ms frame, which makes 9000 bit/s.
    EXPECT_EQ(bit_rate, 9000);
    EXPECT_EQ(header.valid, 1);
    EXPECT_EQ(header.mode, 3);

    std::vector<uint8_t> long_form = header_block(0xFF, lbr_tag_block("ZUL ", 2, 96), 255);
    long_form[1] = 0xF3;
    EXPECT_EQ(prepare(long_form), 768);
    EXPECT_EQ(front_.frame_length(), 96);

    // Differs from the accepted block above only in the format number, 1 instead of 2.
    std::vector<uint8_t> old_format = header_block(' ', lbr_tag_block("QUOR", 1, 54));
    EXPECT_EQ(prepare(old_format), DECODE_HEADER_NOT_RECOGNISED);
    std::vector<uint8_t> no_tag = header_block(' ', lbr_tag_block("RIFF", 2, 54));
    EXPECT_EQ(prepare(no_tag), DECODE_HEADER_NOT_RECOGNISED);
}

TEST_F(LbrFrontTest, ATagBlockAtTheStartBecomesAnEmptyFrameAndIsRefused) {
    std::vector<uint8_t> bytes = lbr_tag_block("ZUL ", 2, 48);
    bytes.resize(32, 0x77);
    EXPECT_EQ(prepare(bytes), DECODE_SETUP_FAILED);
    EXPECT_EQ(front_.setup_status(), SETUP_NO_FRAME_LENGTH);
    // The 16 bytes of the tag block now read as a frame of length 16 with an all-zero payload; the
    // bytes behind it are kept.
    EXPECT_EQ(bytes[0], 16);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[16], 0x77);
}

TEST_F(LbrFrontTest, ShortBuffersAreRecognisedByTheirFirstFourBytes) {
    for (const char *start : {"ZUL ", "QUOR"}) {
        std::vector<uint8_t> bytes(16, 0);
        std::memcpy(bytes.data(), start, 4);
        EXPECT_EQ(prepare(bytes), 768) << start;
        // The length field at bytes 12 and 13 is zero here, so the 48 doesn't come from the
        // buffer.
        EXPECT_EQ(front_.frame_length(), 48);
    }
    std::vector<uint8_t> spaced(16, 0);
    spaced[0] = ' ';
    EXPECT_EQ(prepare(spaced), 768);
    // A space followed by three zeros was accepted; a non-zero fourth byte is enough to refuse it.
    spaced[3] = 1;
    EXPECT_EQ(prepare(spaced), DECODE_HEADER_NOT_RECOGNISED);
    std::vector<uint8_t> tiny = {' ', 0};
    EXPECT_EQ(prepare(tiny), DECODE_HEADER_NOT_RECOGNISED);
}

TEST_F(LbrFrontTest, AnEmptyFrameDecodesTo768Bytes) {
    std::vector<uint8_t> bytes = header_block(' ', lbr_tag_block("QUOR", 2, 48));
    ASSERT_EQ(prepare(bytes), 768);
    const uint8_t frame[1] = {0};
    uint8_t pcm[768];
    int32_t report = 0;
    EXPECT_EQ(front_.decode_frame(&report, frame, pcm), 1);
    // The high half of the report holds the PCM bytes written, the low half the bytes consumed.
    EXPECT_EQ(report, 768 << 16 | 1);
}

}  // namespace
}  // namespace hl::decoder

// The LBR file layouts as the format header recognises and writes them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/lbr_format.h"

namespace {

// Lays out a tag block by hand: the four tag bytes, the format number at byte 4 and the frame
// length little-endian at bytes 12 and 13, so 96 becomes 0x60, 0x00. The copy takes exactly four
// characters, which is why "ZUL " carries its trailing space.
std::vector<uint8_t> tag_block(const char *tag, uint16_t frame_length) {
    std::vector<uint8_t> block(LBR_TAG_BLOCK_BYTES, 0);
    std::memcpy(block.data(), tag, 4);
    block[4] = LBR_FORMAT_NUMBER;
    block[12] = static_cast<uint8_t>(frame_length);
    block[13] = static_cast<uint8_t>(frame_length >> 8);
    return block;
}

// The zero padding puts the tag block straight after the first LBR_TAG_BLOCK_BYTES bytes, however
// short the given prefix is. A longer prefix would be cut to that size.
std::vector<uint8_t> with_prefix(std::vector<uint8_t> prefix, const std::vector<uint8_t> &block) {
    prefix.resize(LBR_TAG_BLOCK_BYTES, 0);
    prefix.insert(prefix.end(), block.begin(), block.end());
    return prefix;
}

TEST(LbrFormat, RecorderHeaderBlock) {
    uint8_t header[LBR_HEADER_BYTES];
    // Filled with a non-zero pattern so that a byte lbr_file_header leaves unwritten shows up in
    // the comparison.
    std::memset(header, 0xEE, sizeof header);
    lbr_file_header(header, 9);
    // The argument 9 comes back as frame length 54: at 9000 bit/s, 384 samples at 8000 Hz last 48
    // ms and need 432 bits. Bytes 8 and 9 hold 0x1F40, the 8000 Hz, low byte first.
    const std::vector<uint8_t> expected = with_prefix({32}, [] {
        auto b = tag_block("QUOR", 54);
        b[6] = 1;
        b[8] = 0x40;
        b[9] = 0x1F;
        return b;
    }());
    EXPECT_EQ(std::vector<uint8_t>(header, header + sizeof header), expected);
}

TEST(LbrFormat, ProbeTellsTheLayouts) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        size_t n;  // bytes offered; 0 for all of them
        int recognised;
        uint32_t frames_offset;
    };
    const auto zul = tag_block("ZUL ", 48);
    const auto quor = tag_block("QUOR", 96);
    const Case cases[] = {
        {"32-byte header block", with_prefix({32}, quor), 0, 1, 32},
        {"32-byte block with ZUL", with_prefix({32}, zul), 0, 1, 32},
        {"cut 32-byte block", with_prefix({32}, quor), 31, 0, 0},
        {"16-byte tag block", zul, 0, 1, 16},
        {"QUOR at 0 is no layout", quor, 0, 0, 0},
        {"cut tag block", zul, 15, 0, 0},
        {"255-byte header block", with_prefix({0xFF, 0xF3}, quor), 0, 1, 255},
        {"255-byte block without sync", with_prefix({0xFF, 0xE3}, quor), 0, 0, 0},
        {"tag after another first byte", with_prefix({'A'}, quor), 0, 0, 0},
        {"no tag", with_prefix({32}, tag_block("QUOX", 96)), 0, 0, 0},
    };
    for (const Case &c : cases) {
        // A fresh zeroed info for each case, so the offset 0 expected of a refused case cannot be
        // left over from the case before.
        LbrFileInfo info{};
        const size_t n = c.n != 0 ? c.n : c.bytes.size();
        EXPECT_EQ(lbr_file_probe(c.bytes.data(), n, &info), c.recognised) << c.what;
        EXPECT_EQ(info.frames_offset, c.frames_offset) << c.what;
    }
    LbrFileInfo info{};
    ASSERT_EQ(lbr_file_probe(with_prefix({32}, quor).data(), LBR_HEADER_BYTES, &info), 1);
    EXPECT_EQ(info.frame_length, 96);
    EXPECT_EQ(info.bit_rate, 16000u);
    // The info pointer may be null when only the verdict is wanted; null data is refused whatever
    // size is stated.
    EXPECT_EQ(lbr_file_probe(zul.data(), zul.size(), nullptr), 1);
    EXPECT_EQ(lbr_file_probe(nullptr, 100, &info), 0);
}

}  // namespace

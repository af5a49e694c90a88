// The end-of-stream trailer on its own.
#include <gtest/gtest.h>

#include "encoder/trailer.h"

namespace hl::lbrenc {
namespace {

// The sum wraps modulo 256. A trailer ends with the complement of the sum of the bytes before it,
// so a whole finished frame sums to 0xFF.
uint8_t sum_of(const uint8_t *bytes, int n) {
    uint8_t sum = 0;
    for (int i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    return sum;
}

TEST(Trailer, EmptyFrameBecomesA24ByteFrame) {
    // Lengths 0 and 1 both count as empty: the frame grows to 16 bytes, zero but for the length
    // byte, plus the 8 of the trailer.
    for (uint8_t length : {0, 1}) {
        uint8_t frame[32];
        std::fill(std::begin(frame), std::end(frame), uint8_t{0x55});
        frame[0] = length;
        ASSERT_EQ(append_trailer(frame, 0x1234), 24);
        const uint8_t expected[24] = {24,   0,    0,    0,    0,    0,    0,  0,
                                      0,    0,    0,    0,    0,    0,    0,  0,
                                      0xAA, 0xAA, 0xAA, 0xAA, 0x12, 0x34, 24, static_cast<uint8_t>(~sum_of(frame, 23))};
        EXPECT_TRUE(std::equal(frame, frame + 24, expected));
        EXPECT_EQ(frame[24], 0x55);  // nothing written beyond
        EXPECT_EQ(sum_of(frame, 24), 0xFF);
    }
}

TEST(Trailer, FramesOf128BytesAndMoreKeepTheirPayload) {
    for (int length : {9, 127, 128, 200}) {
        uint8_t frame[256];
        // Every payload byte gets a value tied to its index, so a shifted or overwritten byte
        // shows.
        for (int i = 0; i < 256; ++i) frame[i] = static_cast<uint8_t>(i * 7 + 3);
        frame[0] = static_cast<uint8_t>(length);
        uint8_t payload[256];
        std::copy(frame, frame + 256, payload);
        ASSERT_EQ(append_trailer(frame, 0xFFFF), length + 8) << length;
        // Byte 0 is left out because it holds the length, which the trailer changes.
        EXPECT_TRUE(std::equal(frame + 1, frame + length, payload + 1)) << length;
        EXPECT_EQ(frame[length + 4], 0xFF);
        EXPECT_EQ(frame[length + 5], 0xFF);
        EXPECT_EQ(frame[length + 6], length + 8);
        EXPECT_EQ(sum_of(frame, length + 8), 0xFF) << length;
    }
}

}  // namespace
}  // namespace hl::lbrenc

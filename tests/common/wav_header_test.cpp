// The one RIFF WAVE header writer and the byte-order helper it writes with, against what sox
// writes for the same sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "common/wav_header.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(WavHeader, IsTheHeaderSoxWritesForTheSameSound) {
    const hl::testing::ScratchDir dir("hl-wav-header");
    struct Case {
        uint32_t rate;
        uint16_t channels, bits;
    };
    for (const Case &c : {Case{8000, 1, 16}, Case{22050, 2, 16}, Case{11025, 1, 8}, Case{48000, 2, 16}}) {
        SCOPED_TRACE(c.rate);
        const std::string path = dir.file("sox.wav");
        const std::string command = "sox -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                                    " -b " + std::to_string(c.bits) + " '" + path + "' synth 0.01 sine 440";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const hl::testing::Bytes sox = hl::testing::read_file(path);
        ASSERT_GE(sox.size(), hl::kWavHeaderBytes);
        const uint16_t align = static_cast<uint16_t>(c.channels * c.bits / 8);
        const PcmWaveFormat format{WAVE_FORMAT_PCM, c.channels, c.rate, c.rate * align, align, c.bits};
        const uint32_t data = static_cast<uint32_t>(sox.size()) - hl::kWavHeaderBytes;
        const auto ours = hl::wav_header(format, data + hl::kWavHeaderBytes - 8, data);
        EXPECT_EQ(hl::testing::Bytes(ours.begin(), ours.end()),
                  hl::testing::Bytes(sox.begin(), sox.begin() + hl::kWavHeaderBytes));
        EXPECT_EQ(hl_read_le32(sox.data() + hl::kWavDataSizeOffset), data);
        EXPECT_EQ(hl_read_le16(sox.data() + 22), c.channels);
    }
}

TEST(ByteOrder, WritesAndReadsLittleEndian) {
    uint8_t bytes[6] = {};
    hl_write_le16(bytes, 0xBEEF);
    hl_write_le32(bytes + 2, 0x01020304);
    const uint8_t want[6] = {0xEF, 0xBE, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), std::vector<uint8_t>(want, want + 6));
    EXPECT_EQ(hl_read_le16(bytes), 0xBEEF);
    EXPECT_EQ(hl_read_le32(bytes + 2), 0x01020304u);
    const uint8_t high[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(hl_read_le32(high), 0xFFFFFFFFu);
}

}  // namespace

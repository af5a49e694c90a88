// The RIFF WAVE layout every player reads, and where it stops trusting the sizes.
#include <gtest/gtest.h>

#include "platform/wave_file.h"
#include "tests/support/riff.h"

namespace {

using hl::testing::append_le32;
using hl::testing::append_text;
using hl::testing::Bytes;
using hl::testing::chunk;
using hl::testing::riff;
using hl::testing::wave_format;

using hl::platform::WaveCheck;
using hl::platform::WaveLayout;

const Bytes kFormat = wave_format();  // 8000 Hz mono 16-bit

// A "data" chunk whose size field says `size` whatever it holds.
Bytes data_chunk(uint32_t size, const Bytes &samples) {
    // Built by hand because chunk() takes the size from the data, while these tests need a size
    // field that disagrees with it.
    Bytes out;
    append_text(out, "data");
    append_le32(out, size);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

// Reads the layout from an in-memory file. The image is taken by value because the buffer pointer
// is not const, and this copy lives until after mmioClose.
WaveCheck check(Bytes image, WaveLayout &layout) {
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<char *>(image.data());
    info.cchBuffer = static_cast<LONG>(image.size());
    const HMMIO file = mmioOpen(nullptr, &info, MMIO_READ);
    const WaveCheck result = hl::platform::read_wave_layout(file, layout);
    mmioClose(file, 0);
    return result;
}

TEST(WaveFile, SizesHoldWhatIsThereAndStreamingZeroRunsToTheEnd) {
    const Bytes samples(10, 7);
    struct layout_case {
        const char *what;
        Bytes image;
        WaveCheck result;
        uint32_t data_size;
    };
    // A size of 0 with 10 bytes after it runs to the end, but stays 0 when another chunk follows.
    // A claimed 100 bytes with 9 present gives 8, since a mono 16-bit frame takes 2 bytes.
    const layout_case cases[] = {
        {"as written", riff("WAVE", {chunk("fmt ", kFormat), chunk("data", samples)}), WaveCheck::wave, 10},
        {"streaming data size 0", riff("WAVE", {chunk("fmt ", kFormat), data_chunk(0, samples)}), WaveCheck::wave, 10},
        {"an empty data chunk before another chunk",
         riff("WAVE", {chunk("fmt ", kFormat), data_chunk(0, {}), chunk("LIST", {'I', 'N', 'F', 'O'})}),
         WaveCheck::wave, 0},
        {"cut inside a sample frame", riff("WAVE", {chunk("fmt ", kFormat), data_chunk(100, Bytes(9, 7))}),
         WaveCheck::wave, 8},
        {"a short format chunk",
         riff("WAVE", {chunk("fmt ", Bytes(kFormat.begin(), kFormat.begin() + 14)), chunk("data", samples)}),
         WaveCheck::not_wave, 0},
        {"no data chunk", riff("WAVE", {chunk("fmt ", kFormat)}), WaveCheck::not_wave, 0},
        {"another form", riff("AVI ", {chunk("fmt ", kFormat), chunk("data", samples)}), WaveCheck::not_wave, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WaveLayout layout;
        ASSERT_EQ(check(c.image, layout), c.result);
        // A refused image promises nothing about the layout, so its fields are not looked at.
        if (c.result != WaveCheck::wave) continue;
        EXPECT_EQ(layout.format.samples_per_sec, 8000u);
        // The RIFF header with the form name takes 12 bytes and the chunk header 8, so the format
        // starts at 20.
        EXPECT_EQ(layout.format_position, 20u);
        // 16 format bytes and the 8-byte header of the data chunk follow: 20 + 16 + 8 = 44.
        EXPECT_EQ(layout.data_position, 44u);
        EXPECT_EQ(layout.data_size, c.data_size);
    }
}

}  // namespace

// The RIFF WAVE header of a PCM file: the one writer of the tree. 44 bytes: the RIFF chunk,
// a 16-byte "fmt " chunk and the head of the "data" chunk.
#pragma once

#include <array>
#include <cstdint>

#include "common/byte_order.h"
#include "common/records.h"

namespace hl {

inline constexpr uint32_t kWavHeaderBytes = 44;
inline constexpr uint32_t kWavRiffSizeOffset = 4;
inline constexpr uint32_t kWavDataSizeOffset = 40;

// `riff_size` and `data_size` as the caller knows them: 0 while the data is still being
// written, patched at kWavRiffSizeOffset and kWavDataSizeOffset once it is complete.
inline std::array<uint8_t, kWavHeaderBytes> wav_header(const PcmWaveFormat &format, uint32_t riff_size,
                                                       uint32_t data_size) {
    std::array<uint8_t, kWavHeaderBytes> h{};
    auto text = [&h](uint32_t at, const char(&s)[5]) {
        for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(s[i]);
    };
    text(0, "RIFF");
    hl_write_le32(&h[kWavRiffSizeOffset], riff_size);
    text(8, "WAVE");
    text(12, "fmt ");
    hl_write_le32(&h[16], 16);
    hl_write_le16(&h[20], format.format_tag);
    hl_write_le16(&h[22], format.channels);
    hl_write_le32(&h[24], format.samples_per_sec);
    hl_write_le32(&h[28], format.avg_bytes_per_sec);
    hl_write_le16(&h[32], format.block_align);
    hl_write_le16(&h[34], format.bits_per_sample);
    text(36, "data");
    hl_write_le32(&h[kWavDataSizeOffset], data_size);
    return h;
}

}  // namespace hl

// RIFF images for the tests: chunks, forms and PCM WAVE files.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"

namespace hl::testing {

// A chunk with its header, its data and the pad byte of an odd size.
inline Bytes chunk(std::string_view id, const Bytes &data) {
    Bytes out;
    append_text(out, id);
    append_le32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
    return out;
}

inline Bytes riff(std::string_view form, const std::vector<Bytes> &chunks) {
    Bytes data;
    append_text(data, form);
    for (const auto &c : chunks) data.insert(data.end(), c.begin(), c.end());
    return chunk("RIFF", data);
}

// The 16 bytes of a format chunk: tag, channels, rate, byte rate, block align, bits.
inline Bytes wave_format(uint32_t rate = 8000, uint16_t channels = 1, uint16_t bits = 16, uint16_t tag = 1) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    Bytes out;
    append_le16(out, tag);
    append_le16(out, channels);
    append_le32(out, rate);
    append_le32(out, rate * align);
    append_le16(out, align);
    append_le16(out, bits);
    return out;
}

// A WAVE file: the format chunk, then the data chunk.
inline Bytes wav_image(const Bytes &format, const Bytes &data) {
    return riff("WAVE", {chunk("fmt ", format), chunk("data", data)});
}

// Samples as the data chunk holds them.
inline Bytes pcm_bytes(const std::vector<int16_t> &samples) {
    Bytes out;
    for (int16_t s : samples) append_le16(out, static_cast<uint16_t>(s));
    return out;
}

}  // namespace hl::testing

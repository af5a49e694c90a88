// 16-bit PCM as files and the decoder carry it, little-endian bytes, and as samples: the one
// conversion of the tool's sample paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/byte_order.h"

namespace hl::cli {

// Appends the whole samples of the n bytes at `bytes` to `samples` (an odd last byte is left).
inline void append_le_samples(const uint8_t *bytes, std::size_t n, std::vector<int16_t> &samples) {
    const std::size_t first = samples.size();
    samples.resize(first + n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) samples[first + i] = static_cast<int16_t>(hl_read_le16(bytes + 2 * i));
}

// `samples` as little-endian bytes, in place of what `bytes` held.
inline void le_bytes_of(std::span<const int16_t> samples, std::vector<uint8_t> &bytes) {
    bytes.resize(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) hl_write_le16(&bytes[2 * i], static_cast<uint16_t>(samples[i]));
}

}  // namespace hl::cli

// LBR recording files for the tests: the recorder's header block, then frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/lbr_format.h"
#include "tests/support/bytes.h"

namespace hl::testing {

// A 16-byte tag block: `tag`, the format number, mono, 8000 Hz, the frame length.
inline Bytes lbr_tag_block(const char *tag, uint16_t format, uint16_t frame_length) {
    Bytes block(tag, tag + 4);
    append_le16(block, format);
    append_le16(block, 1);
    append_le32(block, LBR_SAMPLE_RATE);
    append_le16(block, frame_length);
    append_le16(block, 0);
    return block;
}

// The 32-byte header block for frames of `frame_length` bytes.
inline Bytes lbr_header(uint16_t frame_length) {
    Bytes b(LBR_HEADER_BYTES);
    lbr_file_header(b.data(), frame_length / 6);
    put_le16(b, LBR_TAG_BLOCK_BYTES + 12, frame_length);  // also lengths no bit rate gives
    return b;
}

// The header block and `frames` frames of `frame_length` bytes, each led by its length byte;
// body(frame, at) gives the byte at `at` (1 .. frame_length - 1), zero without it.
inline Bytes lbr_file(size_t frames, uint8_t frame_length,
                      const std::function<uint8_t(size_t frame, size_t at)> &body = {}) {
    Bytes b = lbr_header(frame_length);
    for (size_t i = 0; i < frames; ++i) {
        b.push_back(frame_length);
        for (size_t j = 1; j < frame_length; ++j) b.push_back(body ? body(i, j) : 0);
    }
    return b;
}

}  // namespace hl::testing

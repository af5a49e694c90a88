// Where the frames of an LBR recording start, for every layout the players accept: the
// 32-byte header block and the 16-byte "ZUL " form of lbr_file_probe, and the 255-byte
// header block (byte 0 0xFF, top four bits of byte 1 set, the tag block at 16).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/lbr_format.h"

namespace hl::gst {

inline constexpr size_t kLongHeaderBytes = 255;

// True when `data` (n bytes, 32 enough) starts a recording; fills `frames_offset` and, when the
// header names it, the nominal bit rate (else 0).
inline bool probe_recording(const uint8_t *data, size_t n, uint32_t *frames_offset, uint32_t *bit_rate) {
    LbrFileInfo info;
    if (lbr_file_probe(data, n, &info)) {
        *frames_offset = info.frames_offset;
        *bit_rate = info.bit_rate;
        return true;
    }
    if (n >= LBR_HEADER_BYTES && data[0] == 0xFF && (data[1] & 0xF0) == 0xF0 && lbr_is_tag(data + LBR_TAG_BLOCK_BYTES)) {
        *frames_offset = kLongHeaderBytes;
        *bit_rate = 0;
        return true;
    }
    return false;
}

// The tag block sits at 16 but the header block ends early.
inline bool header_cut_short(const uint8_t *data, size_t n) {
    return n >= LBR_TAG_BLOCK_BYTES + 4 && n < LBR_HEADER_BYTES && lbr_is_tag(data + LBR_TAG_BLOCK_BYTES);
}

}  // namespace hl::gst

// Where the frames of an LBR recording start, for every layout the players accept (the
// format header's probe), and how a header that is cut short looks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/lbr_format.h"

namespace hl::gst {

// True when `data` (n bytes, 32 enough) starts a recording; fills `frames_offset` and the
// nominal bit rate the header names.
inline bool probe_recording(const uint8_t *data, size_t n, uint32_t *frames_offset, uint32_t *bit_rate) {
    LbrFileInfo info;
    if (!lbr_file_probe(data, n, &info)) return false;
    *frames_offset = info.frames_offset;
    *bit_rate = info.bit_rate;
    return true;
}

// The tag block sits at 16 but the header block ends early.
inline bool header_cut_short(const uint8_t *data, size_t n) {
    return n >= LBR_TAG_BLOCK_BYTES + 4 && n < LBR_HEADER_BYTES && lbr_is_tag(data + LBR_TAG_BLOCK_BYTES);
}

}  // namespace hl::gst

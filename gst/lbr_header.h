// Where the frames of an LBR recording start, for every layout the players accept, which
// header blocks the decoder refuses, and how a header that is cut short looks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/lbr_format.h"

namespace hl::gst {

struct RecordingHeader {
    uint32_t frames_offset = 0;
    uint32_t bit_rate = 0;  // nominal, bit/s
    uint16_t frame_length = 0;
    // How many of the fields the decoder does not read still say what the recorder writes
    // (mono, 8000 Hz): 0 to 2. The type finder's confidence grows with them.
    int description_matches = 0;
};

// True when `data` (n bytes, 32 enough) starts a recording the decoder plays.
inline bool probe_recording(const uint8_t *data, size_t n, RecordingHeader *header) {
    LbrFileInfo info;
    if (!lbr_file_playable(data, n, &info)) return false;
    const uint8_t *block = info.frames_offset == LBR_TAG_BLOCK_BYTES ? data : data + LBR_TAG_BLOCK_BYTES;
    const LbrTagBlock tag = lbr_read_tag_block(block);
    header->frames_offset = info.frames_offset;
    header->bit_rate = info.bit_rate;
    header->frame_length = info.frame_length;
    header->description_matches = (tag.channels == 1) + (tag.rate == LBR_SAMPLE_RATE);
    return true;
}

// The tag block sits at 16 but the header block ends early.
inline bool header_cut_short(const uint8_t *data, size_t n) {
    return n >= LBR_TAG_BLOCK_BYTES + 4 && n < LBR_HEADER_BYTES && lbr_is_tag(data + LBR_TAG_BLOCK_BYTES);
}

}  // namespace hl::gst

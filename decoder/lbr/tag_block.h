// Examination of the tag block that announces an LBR stream.
#pragma once

#include "decoder/decoder_types.h"

#include <cstdint>

namespace hl::lbr {

inline constexpr int kTagBlockSize = 16;
inline constexpr int kHeaderBlockSize = 32;
inline constexpr uint16_t kFormatNumber = 2;

struct TagBlock {
    char tag[4];
    uint16_t format;
    uint16_t channels;
    uint32_t rate;
    uint16_t frame_length;
};

// Reads the little-endian fields of a 16-byte tag block.
TagBlock read_tag_block(const uint8_t *block);

// "ZUL " or "QUOR".
bool is_lbr_tag(const uint8_t *bytes);

// Fills `header` with the fixed description of an LBR stream and returns the
// stream's frame length from its tag block, 0 when there is none. A block at
// offset 0 is turned into a 16-byte frame that carries no audio.
// `bit_rate` (optional) receives the rate in bit/s: a frame lasts 48 ms.
int examine_tag_block(uint8_t *data, int length, FrameHeaderInfo &header, int32_t *bit_rate = nullptr);

}  // namespace hl::lbr

// Examination of the tag block that announces an LBR stream.
#pragma once

#include "decoder/decoder_types.h"

#include <cstdint>

namespace hl::lbr {

// Fills `header` with the fixed description of an LBR stream and returns the
// stream's frame length from its tag block, 0 when there is none. A block at
// offset 0 is turned into a 16-byte frame that carries no audio.
// `bit_rate` (optional) receives the rate in bit/s: a frame lasts 48 ms.
int examine_tag_block(uint8_t *data, int length, FrameHeaderInfo &header, int32_t *bit_rate = nullptr);

}  // namespace hl::lbr

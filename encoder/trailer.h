// The end-of-stream trailer: four 0xAA synchronisation bytes, the frame counter, the new
// length and a checksum, appended to the last frame of a stream.
#pragma once

#include <cstdint>

#include "common/lbr_format.h"

namespace hl::lbrenc {

inline constexpr int kTrailerBytes = LBR_TRAILER_BYTES;
inline constexpr int kEmptyFramePadding = 16;

// Extends the frame at `frame` (room for its length + 8 bytes, or 24 for an empty frame) by
// the trailer; returns the new length.
int append_trailer(uint8_t *frame, uint16_t frame_counter);

}  // namespace hl::lbrenc

// Examination of the first bytes of an MPEG audio stream.
#pragma once

#include "decoder/decoder_types.h"

#include <cstdint>

namespace hl::mpeg {

inline constexpr int kLayerI = 3;
inline constexpr int kLayerII = 2;
// The largest buffer the examination looks at.
inline constexpr int kMaxExaminedBytes = 10000;

// Bytes of a frame without its padding, from the header's bit rate; 0 for
// free format, a forbidden bit rate or a reserved sampling frequency.
int frame_length(const FrameHeaderInfo &header);

// Fills `header` from the first of `length` bytes and returns the frame
// length without padding: from the bit rate, or for free format found by
// walking a chain of syncs; 0 when the bytes are not a usable header.
int examine_header(const uint8_t *data, int length, FrameHeaderInfo &header);

}  // namespace hl::mpeg

// The fields of a four-byte MPEG audio frame header.
#pragma once

#include "decoder/decoder_types.h"

#include <cstdint>

namespace hl::decoder {

inline constexpr int16_t kHeaderInfoValid = 0x0FFF;

// Byte 0 is 0xFF and the top four bits of byte 1 are set.
inline bool has_sync(const uint8_t *data) { return data[0] == 0xFF && (data[1] & 0xF0) == 0xF0; }

// Fills the twelve header fields of `info` (not the valid mark) from data[1..3].
void read_header_fields(const uint8_t *data, FrameHeaderInfo &info);

// Bit/s of a Layer I or II header's bit-rate index; 0 for free format, the
// forbidden index and other layers.
int32_t bit_rate(const FrameHeaderInfo &header);

// Hz of the header's sampling-frequency index; 0 for the reserved one.
int32_t sampling_rate(const FrameHeaderInfo &header);

// GETHEADINFO: clears `info`; with a sync, fills it, marks it 0x0FFF and returns 1.
int16_t get_head_info(FrameHeaderInfo *info, const uint8_t *data);

}  // namespace hl::decoder

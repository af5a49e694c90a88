// The peak level of PCM, for level meters.
#pragma once

#include <cstdint>

#include "common/records.h"

namespace hl::engine {

// The largest sample magnitude of the bytes, on the 16-bit scale 0..32767; 8-bit samples are
// scaled up. Formats other than 8 and 16 bits give 0.
int32_t pcm_peak(const uint8_t *data, uint32_t bytes, const PcmWaveFormat &format);

}  // namespace hl::engine

// The PCM wave formats the tests ask devices and files for.
#pragma once

#include <cstdint>

#include "common/records.h"

namespace hl::testing {

inline PcmWaveFormat pcm_format(uint32_t rate = 8000, uint16_t channels = 1, uint16_t bits = 16) {
    const auto align = static_cast<uint16_t>(channels * bits / 8);
    return PcmWaveFormat{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits};
}

}  // namespace hl::testing

#include "engine/pcm_level.h"

#include <algorithm>
#include <cstdlib>

#include "common/byte_order.h"

namespace hl::engine {

int32_t pcm_peak(const uint8_t *data, uint32_t bytes, const PcmWaveFormat &format) {
    int32_t peak = 0;
    if (data == nullptr) return 0;
    if (format.bits_per_sample == 16) {
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            const auto sample = static_cast<int16_t>(hl_read_le16(data + i));
            peak = std::max(peak, std::abs(int32_t{sample}));
        }
    } else if (format.bits_per_sample == 8) {
        for (uint32_t i = 0; i < bytes; ++i) peak = std::max(peak, std::abs(int32_t{data[i]} - 128) * 256);
    }
    return std::min(peak, int32_t{32767});
}

}  // namespace hl::engine

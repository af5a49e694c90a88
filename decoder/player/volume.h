// The device volume of the self-contained player: sixteen levels, and the
// volume the device had when the library started.
#pragma once

#include "decoder/front/front.h"

#include <array>
#include <cstdint>

namespace hl::decoder {

// Level i sets both channels to i x 0x1111: 0 is silent, 15 full.
inline constexpr std::array<uint32_t, 16> kVolumeTable = [] {
    std::array<uint32_t, 16> table{};
    for (uint32_t i = 0; i < table.size(); ++i) table[i] = i * 0x11111111u;
    return table;
}();

class VolumeControl {
public:
    // The device and its saved volume are the front's probe results, asked for at the first call.
    explicit VolumeControl(DecoderFront &front) : front_(front) {}

    // SETVOLUME: -1 (or a device without volume control) changes nothing;
    // other levels are brought into 0..15. Returns the volume-capable flag,
    // cleared when the device refuses the volume.
    int16_t set(int16_t level);
    // RESETVOLUME: back to the volume found at start-up.
    void reset();

    int16_t level() const { return level_; }

private:
    bool capable() { return !refused_ && front_.device().volume_capable; }

    DecoderFront &front_;
    bool refused_ = false;  // the device refused a volume
    int16_t level_ = -1;
};

}  // namespace hl::decoder

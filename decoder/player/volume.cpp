#include "decoder/player/volume.h"

#include "platform/devices/wave.h"

namespace hl::decoder {

int16_t VolumeControl::set(int16_t level) {
    if (!capable() || level == -1) return capable() ? 1 : 0;
    level_ = level < 0 ? 0 : level > 14 ? 15 : level;
    if (waveOutSetVolume(front_.device().device, kVolumeTable[static_cast<size_t>(level_)]) != MMSYSERR_NOERROR)
        refused_ = true;
    return capable() ? 1 : 0;
}

void VolumeControl::reset() {
    if (capable()) waveOutSetVolume(front_.device().device, front_.device().saved_volume);
}

}  // namespace hl::decoder

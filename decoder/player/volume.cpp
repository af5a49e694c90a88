/*
 * Levels become device volume words through kVolumeTable; once the device refuses one, the capable
 * flag stays down and neither set nor reset calls it again.
 */
#include "decoder/player/volume.h"

#include "platform/devices/wave.h"

namespace hl::decoder {

int16_t VolumeControl::set(int16_t level) {
    if (!capable_ || level == -1) return capable_ ? 1 : 0;
    level_ = level < 0 ? 0 : level > 14 ? 15 : level;
    if (waveOutSetVolume(device_, kVolumeTable[static_cast<size_t>(level_)]) != MMSYSERR_NOERROR) capable_ = false;
    return capable_ ? 1 : 0;
}

void VolumeControl::reset() {
    if (capable_) waveOutSetVolume(device_, saved_);
}

}  // namespace hl::decoder

// The output-device probe, run once a library's front first needs what it finds.
#pragma once

#include <cstdint>

struct WAVEOUTCAPS;

namespace hl::decoder {

// What the probe found; the defaults hold when there is no device.
struct DeviceCaps {
    uint16_t device = 0;
    bool volume_capable = false;
    int16_t channels = 1;
    int16_t bytes_per_sample = 1;
    uint16_t max_stereo_rate = 11025;
    uint16_t max_mono_rate = 11025;
    // The chosen device's volume when the probe ran, when it has volume control.
    uint32_t saved_volume = 0;
};

// Chooses the volume-capable device with the largest format mask and reads
// its volume; the channel count, sample width and rate limits come from the
// last device read.
DeviceCaps probe_output_devices();

// The sample width and rate limits of a format mask, applied to `caps`; a
// mask without any PCM format changes nothing.
void apply_format_mask(uint32_t formats, DeviceCaps &caps);

}  // namespace hl::decoder

#include "decoder/front/device_probe.h"

#include "platform/devices/wave.h"
#include "platform/trace.h"

namespace hl::decoder {
namespace {

constexpr uint32_t kSixteenBit =
    WAVE_FORMAT_1M16 | WAVE_FORMAT_1S16 | WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16 | WAVE_FORMAT_4M16 | WAVE_FORMAT_4S16;
constexpr uint32_t kEightBit =
    WAVE_FORMAT_1M08 | WAVE_FORMAT_1S08 | WAVE_FORMAT_2M08 | WAVE_FORMAT_2S08 | WAVE_FORMAT_4M08 | WAVE_FORMAT_4S08;

// 11025 is the floor and is returned without testing for it.
uint16_t highest_rate(uint32_t formats, uint32_t at_44100, uint32_t at_22050) {
    if (formats & at_44100) return 44100;
    if (formats & at_22050) return 22050;
    return 11025;
}

}  // namespace

void apply_format_mask(uint32_t formats, DeviceCaps &caps) {
    // One 16-bit format outweighs all 8-bit ones: a mask of 1M16 and 4S08 gives two bytes per
    // sample and 11025 Hz, not 44100.
    if (formats & kSixteenBit) {
        caps.bytes_per_sample = 2;
        caps.max_stereo_rate = highest_rate(formats, WAVE_FORMAT_4S16, WAVE_FORMAT_2S16);
        caps.max_mono_rate = highest_rate(formats, WAVE_FORMAT_4M16, WAVE_FORMAT_2M16);
    } else if (formats & kEightBit) {
        caps.bytes_per_sample = 1;
        caps.max_stereo_rate = highest_rate(formats, WAVE_FORMAT_4S08, WAVE_FORMAT_2S08);
        caps.max_mono_rate = highest_rate(formats, WAVE_FORMAT_4M08, WAVE_FORMAT_2M08);
    }
}

DeviceCaps probe_output_devices() {
    DeviceCaps caps;
    const uint16_t count = waveOutGetNumDevs();
    trace("decoder: probing %u output devices\n", count);
    uint32_t best_formats = 0;
    WAVEOUTCAPS last{};
    bool last_read = false;
    for (uint16_t device = 0; device < count; ++device) {
        last_read = waveOutGetDevCaps(device, &last, sizeof last) == MMSYSERR_NOERROR;
        if (last_read && (last.dwSupport & WAVECAPS_VOLUME) && last.dwFormats > best_formats) {
            caps.device = device;
            best_formats = last.dwFormats;
            caps.volume_capable = true;
        }
    }
    if (caps.volume_capable) waveOutGetVolume(caps.device, &caps.saved_volume);
    if (count == 0 || !last_read) return caps;
    caps.channels = static_cast<int16_t>(last.wChannels);
    apply_format_mask(last.dwFormats, caps);
    return caps;
}

}  // namespace hl::decoder

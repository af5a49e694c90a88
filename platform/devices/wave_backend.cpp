#include "platform/devices/wave_backend.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/devices/backend_choice.h"

namespace hl::devices {
namespace {

// A sound server that answers is used directly; PortAudio serves ALSA and JACK.
WaveBackend &from_environment() {
    const char *name = std::getenv("HARBORLARK_AUDIO");
    if (name != nullptr && std::strcmp(name, "virtual") == 0) return virtual_backend();
    if (name != nullptr && std::strcmp(name, "portaudio") == 0) return portaudio_backend();
    if (name != nullptr && std::strcmp(name, "pulse") == 0) return pulse_backend();
    if (name != nullptr && *name != '\0')
        std::fprintf(stderr,
                     "harborlark: HARBORLARK_AUDIO=%s names no wave backend (pulse, portaudio, virtual); "
                     "choosing one\n",
                     name);
    return pulse_server_answers() ? pulse_backend() : portaudio_backend();
}

BackendChoice<WaveBackend> choice(from_environment);

}  // namespace

WaveBackend &wave_backend() { return choice.get(); }
void use_wave_backend(WaveBackend &backend) { choice.use(backend); }
void use_wave_backend_from_environment() { choice.use_from_environment(); }

// The data must start on a frame boundary, since the channel is worked out from the offset. Mono
// uses the low level only.
void apply_volume(uint8_t *data, size_t size, const PcmWaveFormat &format, uint32_t volume) {
    if (volume == 0xFFFFFFFF) return;
    const uint32_t levels[2] = {volume & 0xFFFF, format.channels == 2 ? volume >> 16 : volume & 0xFFFF};
    if (format.bits_per_sample == 16) {
        for (size_t i = 0; i + 1 < size; i += 2) {
            const uint32_t level = levels[(i / 2) % format.channels];
            int16_t sample;
            std::memcpy(&sample, data + i, 2);
            // The largest product, 32768 * 65535, still fits in int32_t. Level 0x8000 turns 1000
            // into 500.
            sample = static_cast<int16_t>(sample * static_cast<int32_t>(level) / 0xFFFF);
            std::memcpy(data + i, &sample, 2);
        }
    } else {
        for (size_t i = 0; i < size; ++i) {
            // 8-bit PCM is unsigned with silence at 128, so 228 at level 0x8000 becomes 100 / 2 +
            // 128 = 178.
            const int32_t centred = data[i] - 128;
            data[i] = static_cast<uint8_t>(centred * static_cast<int32_t>(levels[i % format.channels]) / 0xFFFF + 128);
        }
    }
}

}  // namespace hl::devices

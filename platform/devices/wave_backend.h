// What a wave backend provides: devices, and streams that move bytes between a
// device and an open handle's queue.
#pragma once

#include <cstdint>
#include <memory>

#include "common/records.h"
#include "platform/devices/wave.h"
#include "platform/devices/wave_queue.h"

namespace hl::devices {

// An open device. Destroying it closes the device: once the destructor returns
// the device no longer reaches the queue or any buffer.
class WaveStream {
public:
    virtual ~WaveStream() = default;
    // Around every operation on the queue: the device catches up with the time
    // before it, and learns of the change after it.
    virtual void catch_up() {}
    virtual void queue_changed() {}
};

enum class Direction { input, output };

class WaveBackend {
public:
    virtual ~WaveBackend() = default;
    virtual uint16_t count(Direction direction) = 0;
    // The capabilities of an input or an output device.
    virtual MMRESULT caps(uint16_t device, WAVEINCAPS &caps) = 0;
    virtual MMRESULT caps(uint16_t device, WAVEOUTCAPS &caps) = 0;
    // MMSYSERR_NOERROR when the device would open with the format.
    virtual MMRESULT query(Direction direction, uint16_t device, const PcmWaveFormat &format) = 0;
    virtual MMRESULT open_output(uint16_t device, const PcmWaveFormat &format, OutputQueue &queue,
                                 std::unique_ptr<WaveStream> &stream) = 0;
    virtual MMRESULT open_input(uint16_t device, const PcmWaveFormat &format, InputQueue &queue,
                                std::unique_ptr<WaveStream> &stream) = 0;
    virtual MMRESULT get_volume(uint16_t device, uint32_t &volume) = 0;
    virtual MMRESULT set_volume(uint16_t device, uint32_t volume) = 0;
};

// The process's backend: HARBORLARK_AUDIO at first use, unless a test made the
// virtual one current.
WaveBackend &wave_backend();
void use_wave_backend(WaveBackend &backend);
void use_wave_backend_from_environment();

WaveBackend &portaudio_backend();
WaveBackend &pulse_backend();
// True once a PulseAudio server (or PipeWire's pulse service) has answered.
bool pulse_server_answers();
WaveBackend &virtual_backend();

// The format mask bits (WAVE_FORMAT_1M08 ...) that accept() allows.
template <class Accept>
uint32_t format_mask(Accept &&accept) {
    uint32_t mask = 0, bit = 1;
    for (uint32_t rate : {11025u, 22050u, 44100u})
        for (uint16_t bits : {8, 16})
            for (uint16_t channels : {1, 2}) {
                const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
                const PcmWaveFormat format{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits};
                if (accept(format)) mask |= bit;
                bit <<= 1;
            }
    return mask;
}

// Software volume: scales the PCM in place by the left (low) and right (high) levels.
void apply_volume(uint8_t *data, size_t size, const PcmWaveFormat &format, uint32_t volume);

}  // namespace hl::devices

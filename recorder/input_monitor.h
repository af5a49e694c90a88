// The "Show Input Level" listener: the chosen wave input, opened as a recording opens it, read
// for its peak while nothing records or plays. It holds the device only while it runs.
#pragma once

#include <array>
#include <cstdint>

#include "platform/devices/wave.h"

#include <QStringList>

namespace hlrec {

// The input devices as the sound server names them, in device number order.
QStringList input_device_names();

class InputMonitor {
public:
    InputMonitor() = default;
    ~InputMonitor() { stop(); }
    InputMonitor(const InputMonitor &) = delete;
    InputMonitor &operator=(const InputMonitor &) = delete;

    // A device number, or WAVE_MAPPER for the first that opens. False when none opens.
    bool start(uint16_t device);
    // Gives the device back at once.
    void stop();
    bool running() const { return handle_ != 0; }

    // The peak of what arrived since the last call, 0..32767; the buffers go back to the device.
    int32_t poll();

private:
    static constexpr std::size_t BUFFER_SAMPLES = 800;  // 100 ms at 8000 Hz

    struct Buffer {
        WAVEHDR header{};
        std::array<int16_t, BUFFER_SAMPLES> samples{};
    };
    bool queue(Buffer &buffer);

    HWAVEIN handle_ = 0;
    std::array<Buffer, 4> buffers_{};
    int32_t peak_ = 0;
};

}  // namespace hlrec

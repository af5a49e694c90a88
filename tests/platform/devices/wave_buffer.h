// A wave buffer with its header, and the PCM formats the tests use.
#pragma once

#include <cstring>
#include <vector>

#include "platform/devices/wave.h"
#include "tests/support/pcm_format.h"

namespace hl::test {

using hl::testing::pcm_format;

inline const PcmWaveFormat voice_format = pcm_format(8000, 1, 16);  // 16000 bytes a second

struct WaveBuffer {
    std::vector<char> data;
    WAVEHDR header{};

    explicit WaveBuffer(size_t size, char fill = 0) : data(size, fill) {
        header.lpData = data.data();
        header.dwBufferLength = static_cast<uint32_t>(size);
    }
    WaveBuffer(const WaveBuffer &) = delete;
    WaveBuffer &operator=(const WaveBuffer &) = delete;

    bool done() { return wave_header_done(&header); }
    std::vector<int16_t> samples() const {
        std::vector<int16_t> out(header.dwBytesRecorded / 2);
        std::memcpy(out.data(), data.data(), out.size() * 2);
        return out;
    }
};

}  // namespace hl::test

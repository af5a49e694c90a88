// A device buffer: locked global memory with its wave header.
#pragma once

#include <cstdint>

#include "platform/devices/wave.h"
#include "platform/types.h"

namespace hl::engine {

struct WaveBuffer {
    HGLOBAL memory = 0;
    WAVEHDR header{};

    // Zero-filled and locked; header data and length set, counts and flags clear.
    bool allocate(uint32_t size);
    // Unlocks and frees; the caller has unprepared the header.
    void release();
    bool allocated() const { return memory != 0; }
    bool done() { return wave_header_done(&header); }
    bool prepared() const { return (header.dwFlags & WHDR_PREPARED) != 0; }
};

}  // namespace hl::engine

/*
 * Holds a wave device's memory locked from allocate to release, so the data pointer in the header
 * stays valid while a device uses it.
 */
#include "engine/wave_buffer.h"

#include "platform/memory.h"

namespace hl::engine {

bool WaveBuffer::allocate(uint32_t size) {
    memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, size);
    if (memory == 0) return false;
    header = WAVEHDR{};
    header.lpData = static_cast<char *>(GlobalLock(memory));
    // A failed lock frees the block, so allocated() stays false.
    if (header.lpData == nullptr) {
        GlobalFree(memory);
        memory = 0;
        return false;
    }
    header.dwBufferLength = size;
    return true;
}

void WaveBuffer::release() {
    if (memory == 0) return;
    GlobalUnlock(memory);
    GlobalFree(memory);
    memory = 0;
    header = WAVEHDR{};
}

}  // namespace hl::engine

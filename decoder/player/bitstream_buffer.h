// The 64 KB block a caller fills for a playback from memory (INITBSBUFFER).
#pragma once

#include "decoder/decoder_types.h"
#include "decoder/player/global_block.h"

#include <cstdint>

namespace hl::decoder {

class BitstreamBuffer {
public:
    static constexpr uint32_t kBytes = 65536;

    // Allocates the zero-filled block unless there is one; the control block,
    // or null when memory runs out.
    BitstreamControl *init();
    // 1 after freeing the block, 0 when there was none.
    int16_t release();

    uint8_t *block() const { return block_.data(); }
    // Where a playback reads now, for the caller that keeps the block filled.
    void set_read_offset(uint32_t offset) {
        if (block_) control_.read = block_.data() + offset;
    }

private:
    GlobalBlock block_;
    BitstreamControl control_{};
};

}  // namespace hl::decoder

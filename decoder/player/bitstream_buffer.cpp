/*
 * Holds one block for playback from memory; calling init again keeps the block but rewinds its
 * control pointers.
 */
#include "decoder/player/bitstream_buffer.h"

namespace hl::decoder {

BitstreamControl *BitstreamBuffer::init() {
    if (!block_ && !block_.allocate(kBytes)) return nullptr;
    control_ = {block_.data(), block_.data(), block_.data()};
    return &control_;
}

int16_t BitstreamBuffer::release() {
    if (!block_) return 0;
    block_.free();
    control_ = {};
    return 1;
}

}  // namespace hl::decoder

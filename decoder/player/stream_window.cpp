/*
 * Gives the decoder contiguous views of a stream held in one block. One of the attach calls must
 * come first; after that the caller alternates view, which moves nothing, with advance, which
 * moves the reading and refills file chunks left behind. remaining_ counts stream bytes apart from
 * the place in the block, and it decides where the stream ends.
 */
#include "decoder/player/stream_window.h"

#include "platform/files.h"

#include <algorithm>
#include <cstring>

namespace hl::decoder {

void StreamWindow::attach_memory(uint8_t *block, uint32_t offset) {
    block_ = block;
    file_ = -1;
    position_ = std::min(offset, kBlockBytes);
    remaining_ = kBlockBytes - position_;
}

bool StreamWindow::attach_file(uint8_t *block, HFILE file, uint32_t stream_bytes) {
    block_ = block;
    file_ = file;
    position_ = 0;
    remaining_ = stream_bytes;
    for (uint32_t chunk = 0; chunk < kBlockBytes / kChunkBytes; ++chunk) {
        if (!refill_chunk(chunk)) {
            remaining_ = 0;
            return false;
        }
    }
    return true;
}

bool StreamWindow::refill_chunk(uint32_t chunk) {
    uint8_t *start = block_ + chunk * kChunkBytes;
    const LONG got = _lread(file_, start, kChunkBytes);
    if (got < 0) return false;
    // Past the end of the file the ring reads as zero, never as older data.
    std::memset(start + got, 0, kChunkBytes - static_cast<uint32_t>(got));
    return true;
}

uint8_t *StreamWindow::view(uint32_t bytes) {
    bytes = std::min(bytes, kViewBytes);
    if (position_ + bytes <= kBlockBytes) return block_ + position_;
    const uint32_t present = std::min(bytes, remaining_);
    const uint32_t before_end = std::min(present, kBlockBytes - position_);
    // At position 60000 a view of 16384 bytes of a long file takes 5536 from here and 10848 from
    // the block's start. The copy holds until the next such view.
    std::memcpy(staging_.data(), block_ + position_, before_end);
    // Only a file's ring goes on at the block's start.
    const uint32_t wrapped = file_ >= 0 ? present - before_end : 0;
    std::memcpy(staging_.data() + before_end, block_, wrapped);
    std::memset(staging_.data() + before_end + wrapped, 0, bytes - before_end - wrapped);
    return staging_.data();
}

bool StreamWindow::advance(uint32_t bytes) {
    bytes = std::min(bytes, remaining_);
    remaining_ -= bytes;
    if (file_ < 0) {
        position_ += bytes;
        return true;
    }
    while (bytes > 0) {
        const uint32_t chunk = position_ / kChunkBytes;
        const uint32_t to_chunk_end = (chunk + 1) * kChunkBytes - position_;
        if (bytes < to_chunk_end) {
            position_ += bytes;
            break;
        }
        bytes -= to_chunk_end;
        // The chunk just left gets the next file data. From 16000, advancing 1000 uses 384 to
        // reach 16384, refills chunk 0 and goes on to 17000; leaving the last chunk wraps to 0.
        position_ = (chunk + 1) * kChunkBytes % kBlockBytes;
        if (!refill_chunk(chunk)) {
            remaining_ = 0;
            return false;
        }
    }
    return true;
}

}  // namespace hl::decoder

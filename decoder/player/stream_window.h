// The player's view of its input: the 64 KB stream block, either a caller's
// memory image read once from an offset to its end, or a ring of four 16 KB
// chunks that follows a file, each chunk refilled as the reading leaves it.
#pragma once

#include "platform/types.h"

#include <cstdint>
#include <vector>

namespace hl::decoder {

class StreamWindow {
public:
    static constexpr uint32_t kBlockBytes = 65536;
    static constexpr uint32_t kChunkBytes = 16384;
    // The most a caller may look at in one piece.
    static constexpr uint32_t kViewBytes = 16384;

    StreamWindow() : staging_(kViewBytes) {}

    // Reads `block` (kBlockBytes) from `offset` to its end.
    void attach_memory(uint8_t *block, uint32_t offset);

    // Fills `block` (kBlockBytes) from the file's current position, of which
    // `stream_bytes` belong to the stream. False on a read error.
    bool attach_file(uint8_t *block, HFILE file, uint32_t stream_bytes);

    // The next `bytes` (at most kViewBytes) in one piece: in place when they
    // lie inside the block, else a copy. Past the stream's end they read as
    // zero, and never beyond the block.
    uint8_t *view(uint32_t bytes);

    // Moves the reading on (at most to the stream's end). False when refilling
    // a chunk from the file fails; the stream then ends there.
    bool advance(uint32_t bytes);

    uint32_t remaining() const { return remaining_; }
    // Offset of the reading in the block.
    uint32_t offset() const { return position_; }

private:
    bool refill_chunk(uint32_t chunk);

    uint8_t *block_ = nullptr;
    HFILE file_ = -1;
    uint32_t position_ = 0;
    uint32_t remaining_ = 0;
    std::vector<uint8_t> staging_;
};

}  // namespace hl::decoder

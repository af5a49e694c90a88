// What the self-contained player needs of a library's own half: the bit rate
// of a file and of the prepared stream, and where the frames start.
#pragma once

#include "common/mpeg_stream.h"
#include "decoder/front/front.h"
#include "decoder/player/stream_window.h"

#include <cstdint>
#include <optional>

namespace hl::decoder {

// Where a file's stream lies: from its first frame to the tags behind it.
struct StreamSpan {
    uint32_t start;
    uint32_t end;
};

struct FrameStart {
    uint32_t skipped;        // bytes passed over to reach the first frame
    uint32_t minimum_bytes;  // bytes a memory image must still hold for another frame
};

class PlayerScan {
public:
    virtual ~PlayerScan() = default;

    // The stream in the `size` bytes from `from` that `read` reaches, past
    // the tags and junk a library's files may carry; nullopt when none is
    // found or a read fails.
    virtual std::optional<StreamSpan> stream_span(const mpeg_stream::ReadAt &, uint32_t from, uint32_t size) const {
        return StreamSpan{from, size};
    }

    // Bit/s announced by a file's first `length` bytes (which may be
    // rewritten); 0 when they announce none.
    virtual int32_t file_bit_rate(uint8_t *data, int length) const = 0;

    // Bit/s of the stream the front prepared last; 0 when unknown.
    virtual int32_t stream_bit_rate(const DecoderFront &front) const = 0;

    // Whether a playback from `start_ms` prepares the stream; otherwise the
    // stream prepared last goes on.
    virtual bool prepares_at(int32_t start_ms) const = 0;

    // Moves the window to the first frame to play; nothing when there is none
    // in reach.
    virtual std::optional<FrameStart> find_first_frame(StreamWindow &window, int32_t start_ms) const = 0;

    // After a frame that did not decode: moves on to the next frame start;
    // false when the stream holds none.
    virtual bool resync(StreamWindow &window) const = 0;
};

// The scan of the library this file is linked into.
const PlayerScan &library_scan();

}  // namespace hl::decoder

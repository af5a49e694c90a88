// qsadmpg's half of the self-contained player.
#pragma once

#include "decoder/player/player_scan.h"

namespace hl::mpeg {

class MpegPlayerScan final : public decoder::PlayerScan {
public:
    // Past an ID3v2 tag and junk, up to ID3v1 and APE tags.
    std::optional<decoder::StreamSpan> stream_span(const mpeg_stream::ReadAt &read, uint32_t from,
                                                   uint32_t size) const override;
    int32_t file_bit_rate(uint8_t *data, int length) const override;
    int32_t stream_bit_rate(const decoder::DecoderFront &front) const override;
    bool prepares_at(int32_t) const override { return true; }
    // The first position holding a header with a second one a frame later.
    std::optional<decoder::FrameStart> find_first_frame(decoder::StreamWindow &window, int32_t) const override;
    // The next header that is followed by another or ends the stream.
    bool resync(decoder::StreamWindow &window) const override;
};

}  // namespace hl::mpeg

// qsadlbr's half of the self-contained player.
#pragma once

#include "decoder/player/player_scan.h"

namespace hl::lbr {

class LbrPlayerScan final : public decoder::PlayerScan {
public:
    int32_t file_bit_rate(uint8_t *data, int length) const override;
    int32_t stream_bit_rate(const decoder::DecoderFront &front) const override;
    // A playback from the start prepares the stream; a later start goes on
    // with the stream prepared last and looks for an end-of-stream trailer.
    bool prepares_at(int32_t start_ms) const override { return start_ms == 0; }
    std::optional<decoder::FrameStart> find_first_frame(decoder::StreamWindow &window, int32_t start_ms) const override;
    // Every LBR frame consumes at least its length byte.
    bool resync(decoder::StreamWindow &window) const override;
};

}  // namespace hl::lbr

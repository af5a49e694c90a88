/*
 * Answers the player's LBR questions: bit rates, where playback begins and how to move on after a
 * failed frame. A start at 0 ms uses the window where it stands; a later one steps through it byte
 * by byte to the end of a trailer.
 */
#include "decoder/lbr/lbr_player_scan.h"

#include "decoder/lbr/tag_block.h"

#include "common/lbr_format.h"

#include <algorithm>

namespace hl::lbr {
namespace {

// Bytes a frame may take: its length byte counts up to 255.
constexpr uint32_t kLongestFrame = LBR_MAX_FRAME_BYTES;
// The encoder's end-of-stream trailer starts with four sync bytes; the next
// stream's first frame follows 8 bytes after its start.
constexpr uint32_t kTrailerMark = LBR_TRAILER_SYNC_BYTES;
constexpr uint32_t kTrailerBytes = LBR_TRAILER_BYTES;

bool at_trailer(const uint8_t *bytes) {
    return std::all_of(bytes, bytes + kTrailerMark, [](uint8_t b) { return b == LBR_TRAILER_SYNC; });
}

}  // namespace

int32_t LbrPlayerScan::file_bit_rate(uint8_t *data, int length) const {
    FrameHeaderInfo header{};
    int32_t bit_rate = 0;
    // This can modify data: a tag block at offset 0 is overwritten, so a second call on the same
    // buffer finds no tag and returns 0.
    return examine_tag_block(data, length, header, &bit_rate) > 0 ? bit_rate : 0;
}

int32_t LbrPlayerScan::stream_bit_rate(const decoder::DecoderFront &front) const {
    return static_cast<int32_t>(lbr_bit_rate(static_cast<uint16_t>(front.frame_length())));
}

std::optional<decoder::FrameStart> LbrPlayerScan::find_first_frame(decoder::StreamWindow &window,
                                                                   int32_t start_ms) const {
    if (start_ms == 0) return decoder::FrameStart{0, kLongestFrame};
    for (uint32_t scanned = 0; scanned < decoder::StreamWindow::kBlockBytes; ++scanned) {
        // Asks for the whole trailer, not just its mark, so that the advance past it stays within
        // the stream.
        if (window.remaining() < kTrailerBytes) return std::nullopt;
        if (at_trailer(window.view(kTrailerMark))) {
            window.advance(kTrailerBytes);
            // The offset equals the distance the window has moved: a trailer found after 100
            // single steps gives 108.
            return decoder::FrameStart{scanned + kTrailerBytes, kLongestFrame};
        }
        window.advance(1);
    }
    return std::nullopt;
}

bool LbrPlayerScan::resync(decoder::StreamWindow &window) const {
    window.advance(1);
    return window.remaining() > 0;
}

}  // namespace hl::lbr

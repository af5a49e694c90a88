#include "decoder/mpeg/mpeg_player_scan.h"

#include "decoder/front/header_fields.h"
#include "decoder/mpeg/mpeg_header.h"

#include <algorithm>

namespace hl::mpeg {
namespace {

constexpr uint32_t kHeaderBytes = 4;
// Longer than any frame with its following header (Layer II tops out at
// 1729 bytes; the free-format search gives up at 2000).
constexpr uint32_t kLookBytes = 4096;

FrameHeaderInfo fields(const uint8_t *bytes) {
    FrameHeaderInfo header{};
    decoder::read_header_fields(bytes, header);
    return header;
}

// The frame starting at the window's reading, when another follows it (or,
// with `last_may_end`, when it reaches the stream's end); else 0.
uint32_t chained_frame(decoder::StreamWindow &window, bool last_may_end) {
    if (window.remaining() < kHeaderBytes) return 0;
    const uint8_t *bytes = window.view(kLookBytes);
    if (!mpeg_stream::starts_frame_chain(bytes, std::min(window.remaining(), kLookBytes), last_may_end)) return 0;
    return mpeg_stream::parse_frame_header(bytes)->frame_length();
}

}  // namespace

std::optional<decoder::StreamSpan> MpegPlayerScan::stream_span(const mpeg_stream::ReadAt &read, uint32_t from,
                                                               uint32_t size) const {
    const std::optional<mpeg_stream::StreamBounds> bounds = mpeg_stream::locate_stream(read, from, size);
    if (!bounds) return std::nullopt;
    return decoder::StreamSpan{bounds->first_frame, bounds->end};
}

int32_t MpegPlayerScan::file_bit_rate(uint8_t *data, int length) const {
    if (length < static_cast<int>(kHeaderBytes) || !decoder::has_sync(data)) return 0;
    return decoder::bit_rate(fields(data));
}

int32_t MpegPlayerScan::stream_bit_rate(const decoder::DecoderFront &front) const {
    const FrameHeaderInfo &header = front.stream_header();
    if (const int32_t table = decoder::bit_rate(header)) return table;
    // Free format: the frame length the examination found tells the rate.
    return static_cast<int32_t>(int64_t{front.frame_length()} * decoder::sampling_rate(header) / 144);
}

std::optional<decoder::FrameStart> MpegPlayerScan::find_first_frame(decoder::StreamWindow &window, int32_t) const {
    for (uint32_t scanned = 0; scanned < decoder::StreamWindow::kBlockBytes; ++scanned) {
        if (window.remaining() < kHeaderBytes) return std::nullopt;
        if (const uint32_t length = chained_frame(window, false)) return decoder::FrameStart{scanned, length + 1};
        window.advance(1);
    }
    return std::nullopt;
}

bool MpegPlayerScan::resync(decoder::StreamWindow &window) const {
    do {
        window.advance(1);
        if (chained_frame(window, true) != 0) return true;
    } while (window.remaining() >= kHeaderBytes);
    return false;
}

}  // namespace hl::mpeg

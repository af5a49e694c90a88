#include "decoder/mpeg/mpeg_player_scan.h"

#include "decoder/header_fields.h"
#include "decoder/mpeg/mpeg_header.h"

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

// The frame at `bytes` with its padding byte; 0 when no header with a known
// bit rate and sampling rate stands there.
uint32_t frame_at(const uint8_t *bytes) {
    if (!decoder::has_sync(bytes)) return 0;
    const FrameHeaderInfo header = fields(bytes);
    if (decoder::sampling_rate(header) == 0 || decoder::bit_rate(header) == 0) return 0;
    return static_cast<uint32_t>(frame_length(header) + header.padding);
}

// The frame starting at the window's reading, when another follows it (or,
// with `last_may_end`, when it reaches the stream's end); else 0.
uint32_t chained_frame(decoder::StreamWindow &window, bool last_may_end) {
    if (window.remaining() < kHeaderBytes) return 0;
    const uint8_t *bytes = window.view(kLookBytes);
    const uint32_t length = frame_at(bytes);
    if (length == 0 || length + kHeaderBytes > kLookBytes) return 0;
    if (last_may_end && length + kHeaderBytes > window.remaining()) return length;
    return frame_at(bytes + length) != 0 ? length : 0;
}

}  // namespace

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

#include "common/mpeg_stream.h"

#include "common/byte_order.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace hl::mpeg_stream {
namespace {

constexpr uint32_t kId3v2Bytes = 10;  // header, and footer when flagged
constexpr uint32_t kId3v1Bytes = 128;
constexpr uint32_t kApeFooterBytes = 32;
constexpr uint32_t kApeHasHeader = 0x80000000u;
// Longer than any frame of a stated bit rate (Layer I tops out at 1792 bytes).
constexpr uint32_t kLongestFrame = 4096;

// The 28-bit size of ID3v2, seven bits a byte; nullopt when a byte has its top bit.
std::optional<uint32_t> syncsafe(const uint8_t *b) {
    // Seven-bit bytes keep a size from imitating a frame sync, so a set top bit means this is no
    // valid size. Bytes 00 00 02 01 give 2 * 128 + 1 = 257.
    if ((b[0] | b[1] | b[2] | b[3]) & 0x80) return std::nullopt;
    return uint32_t{b[0]} << 21 | uint32_t{b[1]} << 14 | uint32_t{b[2]} << 7 | uint32_t{b[3]};
}

// Bit rate and padding are left out because both may change from frame to frame within one stream.
bool same_stream(const FrameHeader &a, const FrameHeader &b) {
    return a.mpeg1 == b.mpeg1 && a.layer == b.layer && a.sampling_rate == b.sampling_rate;
}

// Only a negative result sets `failed`; a short read just returns false. The flag is never cleared
// here, so the caller must start it at false.
bool read_exactly(const ReadAt &read, uint32_t offset, uint8_t *into, uint32_t count, bool *failed) {
    const int64_t got = read(offset, into, count);
    if (got < 0) *failed = true;
    return got == count;
}

// Bytes of the one tag that ends at `end` (past `floor`); 0 when none does.
uint32_t tag_ending_at(const ReadAt &read, uint32_t floor, uint32_t end, bool *failed) {
    const uint32_t room = end - floor;
    uint8_t b[kApeFooterBytes];
    if (room >= kId3v1Bytes && read_exactly(read, end - kId3v1Bytes, b, 3, failed) && std::memcmp(b, "TAG", 3) == 0)
        return kId3v1Bytes;
    if (room >= kApeFooterBytes && read_exactly(read, end - kApeFooterBytes, b, kApeFooterBytes, failed) &&
        std::memcmp(b, "APETAGEX", 8) == 0) {
        // The size counts the items and the footer; a header may stand in front.
        const uint64_t bytes =
            uint64_t{hl_read_le32(b + 12)} + ((hl_read_le32(b + 20) & kApeHasHeader) ? kApeFooterBytes : 0);
        if (hl_read_le32(b + 12) >= kApeFooterBytes && bytes <= room) return static_cast<uint32_t>(bytes);
    }
    if (room >= 2 * kId3v2Bytes && read_exactly(read, end - kId3v2Bytes, b, kId3v2Bytes, failed) &&
        std::memcmp(b, "3DI", 3) == 0) {
        const std::optional<uint32_t> body = syncsafe(b + 6);
        if (body && uint64_t{*body} + 2 * kId3v2Bytes <= room) return *body + 2 * kId3v2Bytes;
    }
    return 0;
}

}  // namespace

uint32_t FrameHeader::frame_length() const {
    // Division drops the fraction, which padding makes up over time: Layer II at 128000 bit/s and
    // 44100 Hz gives 417 bytes, or 418 padded. The sampling rate must be nonzero, which
    // parse_frame_header ensures.
    const uint32_t length = (layer == 1 ? 48 : 144) * bit_rate / sampling_rate;
    return padded ? length + padding_slot() : length;
}

FrameHeader FrameHeader::with_padding(bool padding) const {
    FrameHeader other = *this;
    other.padded = padding;
    return other;
}

std::optional<FrameHeader> parse_frame_header(const uint8_t *b) {
    // Tables are in kbit/s, with the header's ID bit as row: 0 for MPEG-2, 1 for MPEG-1. Bytes FF
    // FD 90 select Layer II, index 9 and 160 kbit/s at 44100 Hz.
    static constexpr uint16_t kLayer2[2][16] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                                {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0}};
    static constexpr uint16_t kLayer1[2][16] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}};
    static constexpr uint32_t kRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    if (!has_sync(b)) return std::nullopt;
    const int id = (b[1] >> 3) & 1;
    const int layer_bits = (b[1] >> 1) & 3;  // 3 Layer I, 2 Layer II
    const int bit_rate_index = b[2] >> 4;
    const int rate_index = (b[2] >> 2) & 3;
    // Refuses Layer III, free format and the reserved values. It also keeps rate_index inside the
    // three columns of kRates.
    if (layer_bits < 2 || bit_rate_index == 0 || bit_rate_index == 15 || rate_index == 3) return std::nullopt;
    FrameHeader header;
    header.mpeg1 = id == 1;
    header.layer = layer_bits == 3 ? 1 : 2;
    header.bit_rate = 1000u * (header.layer == 1 ? kLayer1 : kLayer2)[id][bit_rate_index];
    header.sampling_rate = kRates[id][rate_index];
    header.padded = (b[2] >> 1) & 1;
    return header;
}

bool starts_frame_chain(const uint8_t *bytes, uint32_t available, bool may_end) {
    if (available < kHeaderBytes) return false;
    const std::optional<FrameHeader> header = parse_frame_header(bytes);
    if (!header) return false;
    const uint32_t length = header->frame_length();
    // A frame that ends exactly with the data needs no successor, whatever `may_end` says.
    if (length == available) return true;
    if (length + kHeaderBytes > available) return may_end;
    const std::optional<FrameHeader> next = parse_frame_header(bytes + length);
    return next && same_stream(*header, *next);
}

uint32_t id3v2_tag_bytes(const uint8_t *b) {
    if (std::memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF) return 0;
    const std::optional<uint32_t> body = syncsafe(b + 6);
    if (!body) return 0;
    // Only version 4 defines the footer flag.
    const bool footer = b[3] >= 4 && (b[5] & 0x10);
    // An empty tag still counts 10 bytes, so 0 can only mean no tag and the skipping loop moves on
    // with each tag found.
    return kId3v2Bytes + *body + (footer ? kId3v2Bytes : 0);
}

// Needs from <= size, since `size - at` is unsigned.
std::optional<uint32_t> skip_leading_tags(const ReadAt &read, uint32_t from, uint32_t size) {
    uint32_t at = from;
    for (;;) {
        if (size - at < kId3v2Bytes) return at;
        uint8_t header[kId3v2Bytes];
        const int64_t got = read(at, header, kId3v2Bytes);
        if (got < 0) return std::nullopt;
        const uint32_t bytes = got == kId3v2Bytes ? id3v2_tag_bytes(header) : 0;
        if (bytes == 0) return at;
        // A tag that claims more than the file holds takes the rest of it.
        at = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{at} + bytes, size));
    }
}

// Tags may be stacked, so each one found exposes the next: with 5000 bytes, an ID3v1 tag moves the
// end to 4872 and a 132-byte APE tag before it to 4740. No tag is larger than the room left, so
// the end stays at or above `floor`.
std::optional<uint32_t> trailing_tags_start(const ReadAt &read, uint32_t floor, uint32_t size) {
    uint32_t end = size;
    bool failed = false;
    while (end > floor) {
        const uint32_t bytes = tag_ending_at(read, floor, end, &failed);
        if (failed) return std::nullopt;
        if (bytes == 0) break;
        end -= bytes;
    }
    return end;
}

std::optional<StreamBounds> locate_stream(const ReadAt &read, uint32_t from, uint32_t size) {
    if (from > size) return std::nullopt;
    const std::optional<uint32_t> start = skip_leading_tags(read, from, size);
    if (!start) return std::nullopt;
    const std::optional<uint32_t> end = trailing_tags_start(read, *start, size);
    if (!end || *end - *start < kHeaderBytes) return std::nullopt;
    // Reads enough beyond the junk window that a candidate at its last position still has its
    // whole frame and the next header in the buffer.
    const uint32_t span = std::min(*end - *start, kJunkWindow + kLongestFrame + kHeaderBytes);
    std::vector<uint8_t> bytes(span);
    if (read(*start, bytes.data(), span) != span) return std::nullopt;
    const uint32_t window = std::min(span, kJunkWindow);
    for (uint32_t p = 0; p + kHeaderBytes <= window; ++p) {
        // Only a frame that reaches the stream's own end may stand alone.
        if (bytes[p] == 0xFF && starts_frame_chain(bytes.data() + p, span - p, false))
            return StreamBounds{*start + p, *end};
    }
    // A sync where the frames should start is taken as it stands: a stream of
    // free format or of another layer, for the decoder to judge.
    if (has_sync(bytes.data())) return StreamBounds{*start, *end};
    return std::nullopt;
}

std::optional<StreamBounds> locate_stream(const uint8_t *bytes, uint32_t size) {
    return locate_stream(
        [bytes, size](uint32_t offset, uint8_t *into, uint32_t count) -> int64_t {
            // Returning 0 past the end keeps `size - offset` from wrapping and counts as a short
            // read, not an error.
            if (offset >= size) return 0;
            const uint32_t n = std::min(count, size - offset);
            std::memcpy(into, bytes + offset, n);
            return n;
        },
        0, size);
}

}  // namespace hl::mpeg_stream

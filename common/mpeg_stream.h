// Where the frames of an MPEG audio file lie: encoders put an ID3v2 tag in
// front, ID3v1 and APE tags behind, and some tools leave junk before the
// first frame. Shared by the decoder library and the sound engine; linked in
// statically and hidden, so no library exports it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace hl::mpeg_stream {

// The junk searched past before the first frame; a file whose frames start
// later is not taken for an MPEG audio stream.
inline constexpr uint32_t kJunkWindow = 65536;
inline constexpr uint32_t kHeaderBytes = 4;

// A Layer I or II frame header with a stated bit rate (not free format).
struct FrameHeader {
    bool mpeg1 = true;
    int layer = 2;               // 1 or 2
    uint32_t bit_rate = 0;       // bit/s
    uint32_t sampling_rate = 0;  // Hz
    bool padded = false;

    uint32_t samples_per_frame() const { return layer == 1 ? 384 : 1152; }
    uint32_t padding_slot() const { return layer == 1 ? 4 : 1; }
    uint32_t frame_length() const;  // with this header's padding
    // The same stream parameters with another header's padding bit.
    FrameHeader with_padding(bool padding) const;
};

inline bool has_sync(const uint8_t *bytes) { return bytes[0] == 0xFF && (bytes[1] & 0xF0) == 0xF0; }

// Checks sync, layer, bit-rate index 1..14 and sampling index.
std::optional<FrameHeader> parse_frame_header(const uint8_t *bytes);

// Whether the `available` bytes at `bytes` start a frame that is followed by
// a header of the same stream, or, with `may_end`, whose frame reaches past
// the bytes available (the stream's last frame).
bool starts_frame_chain(const uint8_t *bytes, uint32_t available, bool may_end);

// Bytes of an ID3v2 tag (header, body and footer) whose 10-byte header is at
// `bytes`; 0 when it is none.
uint32_t id3v2_tag_bytes(const uint8_t *bytes);

// Reads up to `count` bytes at `offset` of the file into `into`: the count
// read, or -1 on a read error.
using ReadAt = std::function<int64_t(uint32_t offset, uint8_t *into, uint32_t count)>;

struct StreamBounds {
    uint32_t first_frame = 0;  // offset of the first frame header
    uint32_t end = 0;          // where the frames end: the trailing tags start
};

// Offset past the ID3v2 tags at `from`; nullopt on a read error.
std::optional<uint32_t> skip_leading_tags(const ReadAt &read, uint32_t from, uint32_t size);

// Where the ID3v1, APE and appended ID3v2 tags at the end of `size` bytes
// start (`size` without them), never below `floor`; nullopt on a read error.
std::optional<uint32_t> trailing_tags_start(const ReadAt &read, uint32_t floor, uint32_t size);

// The frames between the tags of a file of `size` bytes read from `from`: the
// first chain of frames within kJunkWindow of the leading tags' end, or else
// a frame sync right there. nullopt when there is neither or a read fails.
std::optional<StreamBounds> locate_stream(const ReadAt &read, uint32_t from, uint32_t size);

// The same for a file held in memory.
std::optional<StreamBounds> locate_stream(const uint8_t *bytes, uint32_t size);

}  // namespace hl::mpeg_stream

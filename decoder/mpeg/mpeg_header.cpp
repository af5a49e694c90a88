#include "decoder/mpeg/mpeg_header.h"

#include "decoder/front/header_fields.h"

namespace hl::mpeg {
namespace {

// The search for the length of a free-format frame starts past the smallest
// plausible frame and gives up after this many bytes.
constexpr int kFreeFormatSearchStart = 24;
constexpr int kFreeFormatSearchEnd = 2000;

bool same_sync(const uint8_t *data, int offset) { return data[offset] == data[0] && data[offset + 1] == data[1]; }

// Counts the frames of length `candidate` that follow from offset 0; negative
// when the chain breaks before it leaves the examined bytes.
int walk_chain(const uint8_t *data, int limit, int candidate, int padding_unit) {
    int matches = 0;
    int offset = 0;
    for (;;) {
        offset += candidate + ((data[offset + 2] & 0x02) ? padding_unit : 0);
        if (offset > limit) return matches;
        if (!same_sync(data, offset)) return -matches;
        ++matches;
    }
}

int free_format_length(const uint8_t *data, int length, const FrameHeaderInfo &header) {
    const int limit = length - 3;
    const int padding_unit = header.layer == kLayerI ? 4 : 1;
    int start = kFreeFormatSearchStart;
    while (start < kFreeFormatSearchEnd) {
        int p = start;
        while (p < limit && !same_sync(data, p)) ++p;
        if (p >= limit) return 0;
        start = p + 1;
        const int candidate = p - header.padding;
        if (candidate <= 0) return 0;
        if (walk_chain(data, limit, candidate, padding_unit) > 0) return candidate;
    }
    return 0;
}

}  // namespace

int frame_length(const FrameHeaderInfo &header) {
    const int32_t rate = decoder::sampling_rate(header);
    if (rate == 0) return 0;
    const int32_t bits = decoder::bit_rate(header);
    if (header.layer == kLayerII) return static_cast<int>(144 * bits / rate);
    if (header.layer == kLayerI) return static_cast<int>(4 * (12 * bits / rate));
    return 0;
}

int examine_header(const uint8_t *data, int length, FrameHeaderInfo &header) {
    header.valid = 0;
    if (length > kMaxExaminedBytes) length = kMaxExaminedBytes;
    if (length < 4 || !decoder::has_sync(data)) return 0;
    header.valid = 1;
    decoder::read_header_fields(data, header);
    if (header.layer < kLayerII || header.sampling_index == 3) return 0;
    if (header.bitrate_index > 0) return frame_length(header);
    return free_format_length(data, length, header);
}

}  // namespace hl::mpeg

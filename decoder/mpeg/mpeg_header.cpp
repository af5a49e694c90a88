#include "decoder/mpeg/mpeg_header.h"

#include "decoder/header_fields.h"

namespace hl::mpeg {
namespace {

// kbit/s by [ID][bit-rate index]; index 0 is free format, 15 forbidden.
constexpr int16_t kLayerIIRates[2][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
};
constexpr int16_t kLayerIRates[2][16] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
};
// Sampling rate / 50 by [ID][sampling-frequency index].
constexpr int16_t kRatesBy50[2][4] = {{441, 480, 320, -999}, {882, 960, 640, -999}};

// The search for the length of a free-format frame starts past the smallest
// plausible frame and gives up after this many bytes.
constexpr int kFreeFormatSearchStart = 24;
constexpr int kFreeFormatSearchEnd = 2000;

bool same_sync(const uint8_t *data, int offset) {
    return data[offset] == data[0] && data[offset + 1] == data[1];
}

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
    if (header.id < 0 || header.id > 1 || header.sampling_index < 0 || header.sampling_index > 2 ||
        header.bitrate_index < 0 || header.bitrate_index > 15) {
        return 0;
    }
    const int by50 = kRatesBy50[header.id][header.sampling_index];
    if (header.layer == kLayerII) return 2880 * kLayerIIRates[header.id][header.bitrate_index] / by50;
    if (header.layer == kLayerI) return 4 * (240 * kLayerIRates[header.id][header.bitrate_index] / by50);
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

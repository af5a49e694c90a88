/*
 * Unpacks the bytes of an MPEG audio header into integer fields and turns its rate indices into
 * bit/s and Hz. get_head_info clears the result, checks the sync, lets read_header_fields split
 * bytes 1 to 3 and sets the valid mark last. The two rate functions work from the stored fields
 * alone, so they check the table indices again before each lookup. Nothing is remembered between
 * calls.
 */
#include "decoder/front/header_fields.h"

namespace hl::decoder {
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
constexpr int16_t kRatesBy50[2][3] = {{441, 480, 320}, {882, 960, 640}};

// The raw two-bit layer field, which runs against the layer's number.
constexpr int kLayerI = 3;
constexpr int kLayerII = 2;

}  // namespace

int32_t bit_rate(const FrameHeaderInfo &header) {
    if (header.id < 0 || header.id > 1 || header.bitrate_index < 0 || header.bitrate_index > 15) return 0;
    // ID 1 with index 8 reads 128 here and returns 128000.
    if (header.layer == kLayerII) return int32_t{kLayerIIRates[header.id][header.bitrate_index]} * 1000;
    if (header.layer == kLayerI) return int32_t{kLayerIRates[header.id][header.bitrate_index]} * 1000;
    return 0;
}

int32_t sampling_rate(const FrameHeaderInfo &header) {
    if (header.id < 0 || header.id > 1 || header.sampling_index < 0 || header.sampling_index > 2) return 0;
    // ID 1 with index 0 gives 882 * 50 = 44100, which would not fit an int16_t entry undivided.
    return int32_t{kRatesBy50[header.id][header.sampling_index]} * 50;
}

void read_header_fields(const uint8_t *data, FrameHeaderInfo &info) {
    info.id = (data[1] >> 3) & 1;
    info.layer = (data[1] >> 1) & 3;
    info.protection = data[1] & 1;
    info.bitrate_index = data[2] >> 4;
    info.sampling_index = (data[2] >> 2) & 3;
    info.padding = (data[2] >> 1) & 1;
    info.private_bit = data[2] & 1;
    info.mode = data[3] >> 6;
    info.mode_extension = (data[3] >> 4) & 3;
    info.copyright = (data[3] >> 3) & 1;
    info.original = (data[3] >> 2) & 1;
    info.emphasis = data[3] & 3;
}

int16_t get_head_info(FrameHeaderInfo *info, const uint8_t *data) {
    if (info == nullptr) return 0;
    *info = FrameHeaderInfo{};
    if (data == nullptr || !has_sync(data)) return 0;
    read_header_fields(data, *info);
    info->valid = kHeaderInfoValid;
    return 1;
}

}  // namespace hl::decoder

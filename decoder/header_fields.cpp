/*
 * Turns header bytes into a FrameHeaderInfo: get_head_info resets the caller's struct and unpacks
 * the bits only once the sync is found.
 */
#include "decoder/header_fields.h"

namespace hl::decoder {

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
    // The struct has been reset by now, so a failure leaves default values and not the previous
    // header's fields.
    if (data == nullptr || !has_sync(data)) return 0;
    read_header_fields(data, *info);
    info->valid = kHeaderInfoValid;
    return 1;
}

}  // namespace hl::decoder

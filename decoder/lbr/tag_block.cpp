#include "decoder/lbr/tag_block.h"

#include <cstring>

#include "common/lbr_format.h"

namespace hl::lbr {
namespace {

// Frames of a stream announced only by its tag: the 8 kbit/s budget.
constexpr int kShortBufferFrameLength = 48;

// The decoder's own rules: it looks for the tag block by the first byte alone
// (the 255-byte layout's second byte is not checked) and wants format 2.
int locate_frame_length(uint8_t *data, int length) {
    static constexpr uint8_t kSpaceBlock[4] = {' ', 0, 0, 0};
    if (length < 4) return 0;
    if (length < LBR_HEADER_BYTES) {
        return lbr_is_tag(data) || std::memcmp(data, kSpaceBlock, 4) == 0 ? kShortBufferFrameLength : 0;
    }
    int offset;
    if (data[0] == 'Z') {
        offset = 0;
    } else if (data[0] == ' ' || data[0] == 0xFF) {
        offset = LBR_TAG_BLOCK_BYTES;
    } else {
        return 0;
    }
    uint8_t block[LBR_TAG_BLOCK_BYTES];
    std::memcpy(block, data + offset, sizeof block);
    const LbrTagBlock tag = lbr_read_tag_block(block);
    if (!lbr_is_tag(tag.tag) || tag.format != LBR_FORMAT_NUMBER) return 0;
    if (offset == 0) {
        std::memset(data, 0, LBR_TAG_BLOCK_BYTES);
        data[0] = LBR_TAG_BLOCK_BYTES;
    }
    return tag.frame_length;
}

}  // namespace

int examine_tag_block(uint8_t *data, int length, FrameHeaderInfo &header, int32_t *bit_rate) {
    // An LBR stream describes itself as MPEG-1 Layer II, mono, 32 kHz.
    header = FrameHeaderInfo{0, 1, 2, 1, 0, 2, 0, 1, 3, 0, 0, 1, 0};
    const int frame_length = locate_frame_length(data, length);
    if (frame_length == 0) return 0;
    header.valid = 1;
    if (bit_rate != nullptr) *bit_rate = static_cast<int32_t>(lbr_bit_rate(static_cast<uint16_t>(frame_length)));
    return frame_length;
}

}  // namespace hl::lbr

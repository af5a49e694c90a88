#include "decoder/lbr/tag_block.h"

#include <cstring>

namespace hl::lbr {
namespace {

// Frames of a stream announced only by its tag: the 8 kbit/s budget.
constexpr int kShortBufferFrameLength = 48;

uint16_t read16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t read32(const uint8_t *p) { return read16(p) | static_cast<uint32_t>(read16(p + 2)) << 16; }

int locate_frame_length(uint8_t *data, int length) {
    static constexpr uint8_t kSpaceBlock[4] = {' ', 0, 0, 0};
    if (length < 4) return 0;
    if (length < kHeaderBlockSize) {
        return is_lbr_tag(data) || std::memcmp(data, kSpaceBlock, 4) == 0 ? kShortBufferFrameLength : 0;
    }
    int offset;
    if (data[0] == 'Z') {
        offset = 0;
    } else if (data[0] == ' ' || data[0] == 0xFF) {
        offset = kTagBlockSize;
    } else {
        return 0;
    }
    uint8_t block[kTagBlockSize];
    std::memcpy(block, data + offset, sizeof block);
    if (!is_lbr_tag(block) || read16(block + 4) != kFormatNumber) return 0;
    if (offset == 0) {
        std::memset(data, 0, kTagBlockSize);
        data[0] = kTagBlockSize;
    }
    return read_tag_block(block).frame_length;
}

}  // namespace

TagBlock read_tag_block(const uint8_t *block) {
    TagBlock tag;
    std::memcpy(tag.tag, block, sizeof tag.tag);
    tag.format = read16(block + 4);
    tag.channels = read16(block + 6);
    tag.rate = read32(block + 8);
    tag.frame_length = read16(block + 12);
    return tag;
}

bool is_lbr_tag(const uint8_t *bytes) {
    return std::memcmp(bytes, "ZUL ", 4) == 0 || std::memcmp(bytes, "QUOR", 4) == 0;
}

int examine_tag_block(uint8_t *data, int length, FrameHeaderInfo &header, int32_t *bit_rate) {
    // An LBR stream describes itself as MPEG-1 Layer II, mono, 32 kHz.
    header = FrameHeaderInfo{0, 1, 2, 1, 0, 2, 0, 1, 3, 0, 0, 1, 0};
    const int frame_length = locate_frame_length(data, length);
    if (frame_length == 0) return 0;
    header.valid = 1;
    if (bit_rate != nullptr) *bit_rate = frame_length * 8000 / 48;
    return frame_length;
}

}  // namespace hl::lbr

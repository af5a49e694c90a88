/*
 * Adapts the LBR core to the front's codec interface. Stream examination goes to the tag block
 * code and decoding to the single core in decoder_, whose filter memory lasts from call to call.
 */
#include "decoder/lbr/lbr_codec.h"

#include "decoder/lbr/tag_block.h"

namespace hl::lbr {

int LbrCodec::examine(uint8_t *data, int length, FrameHeaderInfo &header) {
    return examine_tag_block(data, length, header);
}

decoder::OutputFormat LbrCodec::output_format(const FrameHeaderInfo &, const DecodeSettings &, int16_t) const {
    return {8000, 1, 2};
}

int16_t LbrCodec::frame_output_bytes(const decoder::OutputFormat &, const DecodeSettings &) const {
    return kFrameOutputBytes;
}

void LbrCodec::build_tables() { LbrCore::build_tables(); }

bool LbrCodec::init(const FrameHeaderInfo &, int, const DecodeSettings &, const decoder::OutputFormat &) {
    decoder_.core.setup();
    return true;
}

uint32_t LbrCodec::decode(const uint8_t *frame, void *output) {
    const FrameReport report = decoder_.core.decode(frame, output);
    // Bytes written go in the high half, bytes consumed in the low: 768 and 48 give 0x03000030.
    return static_cast<uint32_t>(report.bytes_written) << 16 | static_cast<uint32_t>(report.bytes_consumed);
}

}  // namespace hl::lbr

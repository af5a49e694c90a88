// qsadlbr's half of the front: the LBR tag block and the LBR core.
#pragma once

#include "decoder/front/codec.h"
#include "decoder/lbr/decoder_object.h"

namespace hl::lbr {

class LbrCodec final : public decoder::Codec {
public:
    int examine(uint8_t *data, int length, FrameHeaderInfo &header) override;
    // The core writes 16-bit mono 8000 Hz whatever the device or the settings
    // say, so that is what is announced.
    decoder::OutputFormat output_format(const FrameHeaderInfo &, const DecodeSettings &, int16_t) const override;
    int16_t frame_output_bytes(const decoder::OutputFormat &, const DecodeSettings &) const override;
    void build_tables() override;
    // The core ignores the header and settings and always accepts the stream.
    bool init(const FrameHeaderInfo &, int, const DecodeSettings &, const decoder::OutputFormat &) override;
    uint32_t decode(const uint8_t *frame, void *output) override;

private:
    // The library's default decoder, which the exports drive.
    LbrDecoder decoder_;
};

}  // namespace hl::lbr

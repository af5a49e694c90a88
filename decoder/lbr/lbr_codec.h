// qsadlbr's half of the front: the LBR tag block and a decoder object of the codec library.
#pragma once

#include "decoder/front/codec.h"
#include "decoder/lbr_decoder.h"

namespace hl::lbr {

class LbrCodec final : public decoder::Codec {
public:
    LbrCodec();
    ~LbrCodec() override;
    LbrCodec(const LbrCodec &) = delete;
    LbrCodec &operator=(const LbrCodec &) = delete;

    int examine(uint8_t *data, int length, FrameHeaderInfo &header) override;
    // The core writes 16-bit mono 8000 Hz whatever the device or the settings
    // say, so that is what is announced.
    decoder::OutputFormat output_format(const FrameHeaderInfo &, const DecodeSettings &, int16_t) const override;
    int16_t frame_output_bytes(const decoder::OutputFormat &, const DecodeSettings &) const override;
    // lbr_decoder_create builds the tables.
    void build_tables() override {}
    // The core ignores the header and settings and always accepts the stream.
    bool init(const FrameHeaderInfo &, int, const DecodeSettings &, const decoder::OutputFormat &) override;
    uint32_t decode(const uint8_t *frame, void *output) override;

private:
    LbrDecoder *decoder_;
};

}  // namespace hl::lbr

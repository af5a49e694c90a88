// qsadmpg's half of the front: the MPEG audio header and the Layer II core.
#pragma once

#include "decoder/front/codec.h"
#include "decoder/mpeg/mpeg_core.h"

namespace hl::mpeg {

class MpegCodec final : public decoder::Codec {
public:
    int examine(uint8_t *data, int length, FrameHeaderInfo &header) override;
    decoder::OutputFormat output_format(const FrameHeaderInfo &header, const DecodeSettings &settings,
                                        int16_t device_bytes_per_sample) const override;
    int16_t frame_output_bytes(const decoder::OutputFormat &format, const DecodeSettings &settings) const override;
    // mpg123 builds its own tables on first use.
    void build_tables() override {}
    bool init(const FrameHeaderInfo &header, int frame_length, const DecodeSettings &settings,
              const decoder::OutputFormat &format) override;
    uint32_t decode(const uint8_t *frame, void *output) override;
    uint32_t drain(void *output) override { return core_.drain(output); }

private:
    MpegCore core_;
};

}  // namespace hl::mpeg

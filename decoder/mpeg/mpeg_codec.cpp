/*
 * Answers the front's questions about a stream from its header and the settings, and leaves the
 * decoding to the one core it holds. That core gives no sound until init has prepared it.
 */
#include "decoder/mpeg/mpeg_codec.h"

#include "decoder/front/decode_settings.h"
#include "decoder/mpeg/mpeg_header.h"

namespace hl::mpeg {
namespace {

constexpr int kSamplesPerFrame = 1152;

}  // namespace

int MpegCodec::examine(uint8_t *data, int length, FrameHeaderInfo &header) {
    return examine_header(data, length, header);
}

decoder::OutputFormat MpegCodec::output_format(const FrameHeaderInfo &header, const DecodeSettings &settings,
                                               int16_t device_bytes_per_sample) const {
    return {decoder::output_rate(header.id, header.sampling_index, settings.reduction),
            decoder::output_channels(settings.mode), device_bytes_per_sample};
}

int16_t MpegCodec::frame_output_bytes(const decoder::OutputFormat &format, const DecodeSettings &settings) const {
    // Each reduction step halves the samples: at reduction 1, stereo and 2 bytes a sample, 576 * 2
    // * 2 = 2304 bytes. The unreduced 4608 still fits int16_t.
    return static_cast<int16_t>((kSamplesPerFrame >> settings.reduction) * format.channels * format.bytes_per_sample);
}

bool MpegCodec::init(const FrameHeaderInfo &header, int frame_length, const DecodeSettings &settings,
                     const decoder::OutputFormat &format) {
    return core_.init(header, frame_length, settings, format);
}

uint32_t MpegCodec::decode(const uint8_t *frame, void *output) { return core_.decode(frame, output); }

}  // namespace hl::mpeg

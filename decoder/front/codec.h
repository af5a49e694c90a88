// What the decoder front needs of a library's own half: its header
// examination, its output format and its decoding core.
#pragma once

#include "decoder/decoder_types.h"

#include <cstdint>

namespace hl::decoder {

// The most PCM one frame of either library gives: 1152 samples of two
// 16-bit channels.
inline constexpr uint32_t kMaxFramePcmBytes = 1152 * 2 * 2;

struct OutputFormat {
    uint32_t rate;
    int16_t channels;
    int16_t bytes_per_sample;
};

class Codec {
public:
    virtual ~Codec() = default;

    // Examines the first `length` bytes of a stream into `header`; returns the
    // frame length in bytes, 0 when they are not a usable header. May rewrite
    // the bytes (the LBR tag block at offset 0 becomes an empty frame).
    virtual int examine(uint8_t *data, int length, FrameHeaderInfo &header) = 0;

    // The PCM format announced for a stream with the adjusted header and
    // settings, on a device with the given sample width.
    virtual OutputFormat output_format(const FrameHeaderInfo &header, const DecodeSettings &settings,
                                       int16_t device_bytes_per_sample) const = 0;

    // PREPSYNCSOUND's positive result: the PCM bytes one frame decodes to.
    virtual int16_t frame_output_bytes(const OutputFormat &format, const DecodeSettings &settings) const = 0;

    // Computes the core's tables; the front calls it once per load.
    virtual void build_tables() = 0;

    // Starts a stream; false when the core cannot decode it.
    virtual bool init(const FrameHeaderInfo &header, int frame_length, const DecodeSettings &settings,
                      const OutputFormat &format) = 0;

    // Decodes one frame: PCM bytes written in the high 16 bits, frame bytes
    // consumed in the low 16 bits; 0 when the frame cannot be decoded.
    virtual uint32_t decode(const uint8_t *frame, void *output) = 0;

    // After the last frame: PCM bytes the core still holds (one frame's at most
    // per call), 0 once all is out; the next stream starts afresh.
    virtual uint32_t drain(void *) { return 0; }
};

}  // namespace hl::decoder

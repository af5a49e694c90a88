// The MPEG audio Layer II core: one whole frame per call through libmpg123.
#pragma once

#include "decoder/codec.h"
#include "decoder/decoder_types.h"

#include <cstdint>

struct mpg123_handle_struct;

namespace hl::mpeg {

// The most PCM one frame gives: 1152 samples of two 16-bit channels.
inline constexpr int kMaxFrameOutputBytes = 1152 * 2 * 2;

// Reduction becomes mpg123's down-sampling, or its resampler when the
// announced rate is not an exact division of the stream's; the channel mode
// becomes stereo, mono mix, left or right. Precision: mpg123 offers one
// floating-point arithmetic with a portable and CPU-specific synthesis
// routines; Floating takes the portable one ("generic"), Integer, Mixed and
// Quick the fastest the CPU has.
class MpegCore {
public:
    MpegCore() = default;
    MpegCore(const MpegCore &) = delete;
    MpegCore &operator=(const MpegCore &) = delete;
    ~MpegCore();

    // header: the stream's first frame header; frame_length: its length
    // without padding (for free format, the length the examination found).
    bool init(const FrameHeaderInfo &header, int frame_length, const DecodeSettings &settings,
              const decoder::OutputFormat &format);

    // frame: a whole frame starting with its header. Returns the PCM bytes in
    // the high 16 bits and the frame's length in the low 16 bits; 0 when the
    // frame has no sync, does not belong to the prepared stream or does not decode.
    uint32_t decode(const uint8_t *frame, void *output);

private:
    bool restart_feed();

    mpg123_handle_struct *handle_ = nullptr;
    int16_t id_ = 0;
    int16_t sampling_index_ = 0;
    int free_format_length_ = 0;
};

}  // namespace hl::mpeg

// The MPEG audio Layer II core: one whole frame per call through libmpg123.
#pragma once

#include "decoder/front/codec.h"
#include "decoder/decoder_types.h"

#include <cstdint>
#include <vector>

struct mpg123_handle_struct;
struct soxr;

namespace hl::mpeg {

// The most PCM one frame gives: 1152 samples of two 16-bit channels.
inline constexpr int kMaxFrameOutputBytes = 1152 * 2 * 2;

// Reduction becomes mpg123's down-sampling. An announced rate that is not an
// exact division of the stream's (44100 Hz from 48000 Hz), or a reduced rate
// mpg123 does not offer (5512, 6000, 4000 Hz), is decoded at the nearest rate
// it offers at or above it and resampled by libsoxr to the announced rate;
// drain gives what libsoxr holds back at the end. Stereo, Left and Right are
// mpg123's; Mono mixes both channels here, as mpg123 gives Layer II's left
// channel alone for a mono mix. Precision: mpg123 offers one floating-point
// arithmetic with a portable and CPU-specific synthesis routines; Floating
// takes the portable one ("generic"), Integer, Mixed and Quick the fastest
// the CPU has.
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

    // After the last frame: what the resampler still holds, one frame's share
    // at most per call, as PCM bytes; 0 once all is out (or nothing is
    // resampled), and the resampler starts afresh.
    uint32_t drain(void *output);

private:
    bool configure(const FrameHeaderInfo &header, const DecodeSettings &settings, const decoder::OutputFormat &format);
    bool feed(const uint8_t *frame, int length, const FrameHeaderInfo &header);
    bool restart_feed();
    // Mixing, resampling and 8-bit conversion of what mpg123 gave.
    uint32_t finish(const int16_t *pcm, uint32_t samples, uint8_t *output);
    // Up to one frame's share of the resampler's output, out of the queue.
    uint32_t hand_out(int16_t *into);
    // 8-bit conversion, or the 16-bit samples as they are.
    uint32_t convert(const int16_t *pcm, uint32_t samples, uint8_t *output);
    void release();

    mpg123_handle_struct *handle_ = nullptr;
    soxr *resampler_ = nullptr;
    int16_t id_ = 0;
    int16_t sampling_index_ = 0;
    int free_format_length_ = 0;
    bool mix_ = false;        // stereo from mpg123, one channel out
    bool eight_bit_ = false;  // 16-bit from mpg123, 8-bit out
    int16_t output_channels_ = 2;
    std::vector<int16_t> staging_;
    // The resampler's output not yet handed out, and one frame's share of it.
    std::vector<int16_t> queue_;
    uint32_t queued_ = 0;
    uint32_t frame_samples_ = 0;
    bool flushed_ = false;  // the resampler has been told the stream ended
};

}  // namespace hl::mpeg

#include "decoder/mpeg/mpeg_core.h"

#include "decoder/front/decode_settings.h"
#include "decoder/front/header_fields.h"
#include "decoder/mpeg/mpeg_header.h"
#include "platform/trace.h"

#include <mpg123.h>
#include <soxr.h>

#include <algorithm>
#include <cstring>

namespace hl::mpeg {
namespace {

constexpr int kJointStereo = 1;
// 16-bit samples of one frame's most output.
constexpr uint32_t kMostSamples = kMaxFrameOutputBytes / 2;
constexpr uint32_t kSamplesPerFrame = 1152;

long channel_flags(int16_t mode) {
    switch (mode) {
    case decoder::MODE_MONO: return MPG123_MONO_MIX;  // a one-channel stream as it is
    case decoder::MODE_LEFT: return MPG123_MONO_LEFT;
    case decoder::MODE_RIGHT: return MPG123_MONO_RIGHT;
    default: return MPG123_FORCE_STEREO;
    }
}

// Subbands an MPEG-1 Layer II frame codes when its bit rate is low (ISO/IEC
// 11172-3, tables B.2c and B.2d); 0 when the boundary cannot pass them.
int low_rate_subbands(const FrameHeaderInfo &header) {
    if (header.id != 1 || header.bitrate_index < 1 || header.bitrate_index > 6) return 0;
    return header.sampling_index == 2 ? 12 : 8;
}

}  // namespace

MpegCore::~MpegCore() { release(); }

void MpegCore::release() {
    if (handle_ != nullptr) mpg123_delete(handle_);
    handle_ = nullptr;
    if (resampler_ != nullptr) soxr_delete(resampler_);
    resampler_ = nullptr;
}

bool MpegCore::init(const FrameHeaderInfo &header, int frame_length, const DecodeSettings &settings,
                    const decoder::OutputFormat &format) {
    // Every stream gets a fresh handle with its synthesis chosen at creation.
    // Changing the decoder of a handle that has decoded (mpg123_decoder) leaves
    // buffers sized for the synthesis mpg123 fell back to for a down-sampled
    // rate, and the next frame writes past them.
    release();
    const char *synthesis = settings.precision == decoder::PRECISION_FLOATING ? "generic" : nullptr;
    handle_ = mpg123_new(synthesis, nullptr);
    if (handle_ == nullptr) return false;
    id_ = header.id;
    sampling_index_ = header.sampling_index;
    free_format_length_ = header.bitrate_index == 0 ? frame_length : 0;
    output_channels_ = format.channels;
    staging_.assign(2 * kMostSamples, 0);
    queue_.assign(4 * kMostSamples, 0);
    queued_ = 0;
    flushed_ = false;
    mix_ = format.channels == 1 && settings.mode == decoder::MODE_MONO && decoder::stream_channels(header.mode) == 2;
    if (!configure(header, settings, format) || mpg123_open_feed(handle_) != MPG123_OK) {
        release();
        return false;
    }
    return true;
}

bool MpegCore::configure(const FrameHeaderInfo &header, const DecodeSettings &settings,
                         const decoder::OutputFormat &format) {
    const uint32_t full_rate = decoder::output_rate(header.id, header.sampling_index, decoder::REDUCTION_FULL);
    const bool exact_division =
        format.rate == decoder::output_rate(header.id, header.sampling_index, settings.reduction);
    // Whole frames are fed one at a time: no read-ahead, no resync.
    const long mode_flags = mix_ ? long{MPG123_FORCE_STEREO} : channel_flags(settings.mode);
    const long flags = MPG123_NO_READAHEAD | MPG123_NO_RESYNC | MPG123_QUIET | mode_flags;
    // mpg123 counts a free-format frame without its 4-byte header.
    if (mpg123_param(handle_, MPG123_FLAGS, flags, 0) != MPG123_OK ||
        mpg123_param(handle_, MPG123_FREEFORMAT_SIZE, free_format_length_ > 4 ? free_format_length_ - 4 : -1, 0) !=
            MPG123_OK ||
        mpg123_format_none(handle_) != MPG123_OK) {
        return false;
    }
    const int decoded_channels = mix_ ? MPG123_STEREO : (format.channels == 2 ? MPG123_STEREO : MPG123_MONO);
    auto offer = [&](long down_sample, long force_rate, long rate, int encoding) {
        return mpg123_param(handle_, MPG123_DOWN_SAMPLE, down_sample, 0) == MPG123_OK &&
               mpg123_param(handle_, MPG123_FORCE_RATE, force_rate, 0) == MPG123_OK &&
               mpg123_format(handle_, rate, decoded_channels, encoding) == MPG123_OK;
    };
    const bool eight_bit = format.bytes_per_sample == 1;
    // Mixing needs both channels as 16-bit samples; otherwise mpg123 writes
    // the announced format itself.
    const int encoding = mix_ || !eight_bit ? MPG123_ENC_SIGNED_16 : MPG123_ENC_UNSIGNED_8;
    eight_bit_ = mix_ && eight_bit;
    if (exact_division && offer(settings.reduction, 0, static_cast<long>(format.rate), encoding)) return true;
    // The nearest rate mpg123 gives at or above the announced one, resampled by
    // libsoxr to exactly the announced rate (5512 Hz is 5512, and 44100 Hz
    // from a 48000 Hz stream is not left to mpg123's aliasing forced rate).
    eight_bit_ = eight_bit;
    for (long down = exact_division ? settings.reduction - 1 : settings.reduction; down >= 0; --down) {
        const long rate = static_cast<long>(full_rate >> down);
        if (!offer(down, 0, rate, MPG123_ENC_SIGNED_16)) continue;
        soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        io.flags |= SOXR_NO_DITHER;  // the same stream always gives the same samples
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
        // Small transforms keep the output of each frame close to its share.
        soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        runtime.log2_min_dft_size = 6;
        runtime.log2_large_dft_size = 7;
        soxr_error_t error = nullptr;
        resampler_ = soxr_create(static_cast<double>(rate), static_cast<double>(format.rate),
                                 static_cast<unsigned>(format.channels), &error, &io, &quality, &runtime);
        if (error != nullptr) {
            hl::trace("soxr: %s\n", error);
            return false;
        }
        frame_samples_ = (kSamplesPerFrame >> settings.reduction) * static_cast<uint32_t>(format.channels);
        return true;
    }
    return false;
}

bool MpegCore::restart_feed() {
    mpg123_close(handle_);
    return mpg123_open_feed(handle_) == MPG123_OK;
}

// A joint-stereo boundary above the coded subbands is cut to them, as mpg123
// would do while printing a complaint on stderr.
bool MpegCore::feed(const uint8_t *frame, int length, const FrameHeaderInfo &header) {
    const int subbands = low_rate_subbands(header);
    const int boundary = (header.mode_extension + 1) * 4;
    if (header.mode != kJointStereo || subbands == 0 || boundary <= subbands)
        return mpg123_feed(handle_, frame, static_cast<size_t>(length)) == MPG123_OK;
    hl::trace("mpg123: Truncating stereo boundary to sideband limit.\n");
    uint8_t head[4] = {frame[0], frame[1], frame[2], frame[3]};
    head[3] = static_cast<uint8_t>((head[3] & 0xCF) | ((subbands / 4 - 1) << 4));
    return mpg123_feed(handle_, head, sizeof head) == MPG123_OK &&
           mpg123_feed(handle_, frame + 4, static_cast<size_t>(length - 4)) == MPG123_OK;
}

uint32_t MpegCore::decode(const uint8_t *frame, void *output) {
    if (handle_ == nullptr || !decoder::has_sync(frame)) return 0;
    FrameHeaderInfo header{};
    decoder::read_header_fields(frame, header);
    // A frame of another layer or sampling rate would not fit the announced format.
    if (header.layer != kLayerII || header.id != id_ || header.sampling_index != sampling_index_) return 0;
    const int body = header.bitrate_index == 0 ? free_format_length_ : frame_length(header);
    if (body == 0) return 0;
    const int length = body + header.padding;

    if (!feed(frame, length, header)) return 0;
    off_t number;
    unsigned char *audio = nullptr;
    size_t bytes = 0;
    int result;
    do {
        result = mpg123_decode_frame(handle_, &number, &audio, &bytes);
    } while (result == MPG123_NEW_FORMAT);
    if (result != MPG123_OK) {
        // Whatever mpg123 kept of this frame would shift every later one.
        restart_feed();
        return 0;
    }
    if (mix_ || resampler_ != nullptr || eight_bit_) {
        // mpg123 gives 16-bit samples whole, suitably aligned.
        bytes = finish(reinterpret_cast<const int16_t *>(audio), static_cast<uint32_t>(bytes / 2),
                       static_cast<uint8_t *>(output));
    } else {
        bytes = std::min(bytes, static_cast<size_t>(kMaxFrameOutputBytes));
        if (bytes > 0) std::memcpy(output, audio, bytes);
    }
    return static_cast<uint32_t>(bytes) << 16 | static_cast<uint32_t>(length);
}

uint32_t MpegCore::finish(const int16_t *pcm, uint32_t samples, uint8_t *output) {
    int16_t *mixed = staging_.data();
    if (mix_) {
        samples = std::min(samples / 2, kMostSamples);
        for (uint32_t i = 0; i < samples; ++i) mixed[i] = static_cast<int16_t>((pcm[2 * i] + pcm[2 * i + 1]) / 2);
        pcm = mixed;
    }
    if (resampler_ != nullptr) {
        const uint32_t channels = static_cast<uint32_t>(output_channels_);
        size_t used = 0, made = 0;
        if (soxr_process(resampler_, pcm, samples / channels, &used, queue_.data() + queued_,
                         (queue_.size() - queued_) / channels, &made) != nullptr) {
            return 0;
        }
        queued_ += static_cast<uint32_t>(made * channels);
        samples = hand_out(mixed + kMostSamples);
        pcm = mixed + kMostSamples;
    }
    return convert(pcm, samples, output);
}

// The resampler's output starts on time, with no lead of silence: what it
// holds back comes with later frames and, at the end, with drain.
uint32_t MpegCore::hand_out(int16_t *into) {
    const uint32_t samples = std::min(queued_, frame_samples_);
    std::memcpy(into, queue_.data(), samples * 2);
    queued_ -= samples;
    std::memmove(queue_.data(), queue_.data() + samples, queued_ * 2);
    return samples;
}

uint32_t MpegCore::drain(void *output) {
    if (resampler_ == nullptr) return 0;
    if (!flushed_) {
        const uint32_t channels = static_cast<uint32_t>(output_channels_);
        for (size_t made = 1; made > 0 && queued_ < queue_.size();) {
            made = 0;
            if (soxr_process(resampler_, nullptr, 0, nullptr, queue_.data() + queued_,
                             (queue_.size() - queued_) / channels, &made) != nullptr) {
                break;
            }
            queued_ += static_cast<uint32_t>(made * channels);
        }
        flushed_ = true;
    }
    int16_t *pcm = staging_.data() + kMostSamples;
    const uint32_t samples = hand_out(pcm);
    if (samples == 0) {
        // The stream is over: a playback from the start again begins afresh.
        soxr_clear(resampler_);
        flushed_ = false;
        return 0;
    }
    return convert(pcm, samples, static_cast<uint8_t *>(output));
}

uint32_t MpegCore::convert(const int16_t *pcm, uint32_t samples, uint8_t *output) {
    samples = std::min(samples, kMostSamples);
    if (eight_bit_) {
        for (uint32_t i = 0; i < samples; ++i) output[i] = static_cast<uint8_t>((pcm[i] >> 8) + 128);
        return samples;
    }
    std::memcpy(output, pcm, samples * 2);
    return samples * 2;
}

}  // namespace hl::mpeg

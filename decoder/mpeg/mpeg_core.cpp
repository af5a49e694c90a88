#include "decoder/mpeg/mpeg_core.h"

#include "decoder/decode_settings.h"
#include "decoder/header_fields.h"
#include "decoder/mpeg/mpeg_header.h"

#include <mpg123.h>

#include <cstring>

namespace hl::mpeg {
namespace {

long channel_flags(int16_t mode) {
    switch (mode) {
    case decoder::MODE_MONO: return MPG123_MONO_MIX;
    case decoder::MODE_LEFT: return MPG123_MONO_LEFT;
    case decoder::MODE_RIGHT: return MPG123_MONO_RIGHT;
    default: return MPG123_FORCE_STEREO;
    }
}

}  // namespace

MpegCore::~MpegCore() {
    if (handle_ != nullptr) mpg123_delete(handle_);
}

bool MpegCore::init(const FrameHeaderInfo &header, int frame_length, const DecodeSettings &settings,
                    const decoder::OutputFormat &format) {
    // Every stream gets a fresh handle with its synthesis chosen at creation.
    // Changing the decoder of a handle that has decoded (mpg123_decoder) leaves
    // buffers sized for the synthesis mpg123 fell back to for a down-sampled
    // rate, and the next frame writes past them.
    if (handle_ != nullptr) mpg123_delete(handle_);
    const char *synthesis = settings.precision == decoder::PRECISION_FLOATING ? "generic" : nullptr;
    handle_ = mpg123_new(synthesis, nullptr);
    if (handle_ == nullptr) return false;
    id_ = header.id;
    sampling_index_ = header.sampling_index;
    free_format_length_ = header.bitrate_index == 0 ? frame_length : 0;

    const bool exact_division =
        format.rate == decoder::output_rate(header.id, header.sampling_index, settings.reduction);
    // Whole frames are fed one at a time: no read-ahead, no resync.
    const long flags = MPG123_NO_READAHEAD | MPG123_NO_RESYNC | MPG123_QUIET | channel_flags(settings.mode);
    const int encoding = format.bytes_per_sample == 2 ? MPG123_ENC_SIGNED_16 : MPG123_ENC_UNSIGNED_8;
    const bool configured =
        mpg123_param(handle_, MPG123_FLAGS, flags, 0) == MPG123_OK &&
        mpg123_param(handle_, MPG123_DOWN_SAMPLE, exact_division ? settings.reduction : 0, 0) == MPG123_OK &&
        mpg123_param(handle_, MPG123_FORCE_RATE, exact_division ? 0 : static_cast<long>(format.rate), 0) ==
            MPG123_OK &&
        // mpg123 counts a free-format frame without its 4-byte header.
        mpg123_param(handle_, MPG123_FREEFORMAT_SIZE, free_format_length_ > 4 ? free_format_length_ - 4 : -1, 0) ==
            MPG123_OK &&
        mpg123_format_none(handle_) == MPG123_OK &&
        mpg123_format(handle_, static_cast<long>(format.rate), format.channels == 2 ? MPG123_STEREO : MPG123_MONO,
                      encoding) == MPG123_OK;
    return configured && mpg123_open_feed(handle_) == MPG123_OK;
}

bool MpegCore::restart_feed() {
    mpg123_close(handle_);
    return mpg123_open_feed(handle_) == MPG123_OK;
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

    if (mpg123_feed(handle_, frame, static_cast<size_t>(length)) != MPG123_OK) return 0;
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
    if (bytes > static_cast<size_t>(kMaxFrameOutputBytes)) bytes = kMaxFrameOutputBytes;
    if (bytes > 0) std::memcpy(output, audio, bytes);
    return static_cast<uint32_t>(bytes) << 16 | static_cast<uint32_t>(length);
}

}  // namespace hl::mpeg

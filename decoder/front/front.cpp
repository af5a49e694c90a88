#include "decoder/front/front.h"

#include "decoder/front/decode_settings.h"
#include "platform/settings.h"

#include <algorithm>

namespace hl::decoder {
namespace {

// The first examination looks at no more than a sound window reads.
constexpr int kFirstExaminationBytes = 255;

}  // namespace

DecoderFront::DecoderFront(Codec &codec, std::function<DeviceCaps()> probe)
    : codec_(codec),
      probe_(std::move(probe)),
      // The library's own directory is not writable by its users: the file
      // lives in the user's configuration directory.
      settings_path_(platform::settings_file_path(kSettingsFile).string()),
      global_settings_(kDefaultSettings) {}

DecoderFront::DecoderFront(Codec &codec, const DeviceCaps &device) : DecoderFront(codec, [device] { return device; }) {}

const DeviceCaps &DecoderFront::device() {
    std::call_once(probed_, [this] { device_ = probe_(); });
    return device_;
}

void DecoderFront::use_device(const DeviceCaps &device) {
    std::call_once(probed_, [] {});
    device_ = device;
}

template <typename Adjust>
int16_t DecoderFront::prepare_with(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings,
                                   Adjust adjust, int16_t bytes_per_sample) {
    if (header == nullptr || format == nullptr) return DECODE_HEADER_NOT_RECOGNISED;
    const int valid_length = std::max<int>(length, 0);
    FrameHeaderInfo local{};
    if (codec_.examine(header, std::min(valid_length, kFirstExaminationBytes), local) == 0) {
        return DECODE_HEADER_NOT_RECOGNISED;
    }
    DecodeSettings adjusted = sanitise(settings);
    adjust(local, adjusted);
    const OutputFormat output = codec_.output_format(local, adjusted, bytes_per_sample);
    if (set_up_decoder(header, valid_length, adjusted, output) != SETUP_OK) return DECODE_SETUP_FAILED;

    format->format_tag = WAVE_FORMAT_PCM;
    format->channels = static_cast<uint16_t>(output.channels);
    format->samples_per_sec = output.rate;
    format->block_align = static_cast<uint16_t>(output.channels * output.bytes_per_sample);
    format->avg_bytes_per_sec = output.rate * format->block_align;
    format->bits_per_sample = static_cast<uint16_t>(8 * output.bytes_per_sample);
    return codec_.frame_output_bytes(output, adjusted);
}

int16_t DecoderFront::prepare(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings) {
    return prepare_with(
        header, length, format, settings,
        [this](FrameHeaderInfo &stream, DecodeSettings &adjusted) { adjust_settings(stream, adjusted, device()); },
        device().bytes_per_sample);
}

int16_t DecoderFront::prepare_for_file(uint8_t *header, int16_t length, PcmWaveFormat *format,
                                       DecodeSettings settings) {
    return prepare_with(
        header, length, format, settings,
        [](const FrameHeaderInfo &stream, DecodeSettings &adjusted) {
            if (stream_channels(stream.mode) == 1) adjusted.mode = MODE_MONO;
        },
        2);
}

int16_t DecoderFront::set_up_as_given(uint8_t *header, int length, DecodeSettings settings, OutputFormat &format) {
    // The whole block is examined: a free-format frame is longer than the
    // first examination of a stream looks.
    FrameHeaderInfo local{};
    if (header == nullptr || codec_.examine(header, std::max(length, 0), local) == 0) {
        setup_status_ = SETUP_NO_FRAME_LENGTH;
        return setup_status_;
    }
    const DecodeSettings sane = sanitise(settings);
    format = codec_.output_format(local, sane, device().bytes_per_sample);
    return set_up_decoder(header, std::max(length, 0), sane, format);
}

int16_t DecoderFront::set_up_decoder(uint8_t *header, int length, const DecodeSettings &settings,
                                     const OutputFormat &format) {
    setup_status_ = SETUP_OK;
    // The length here is the full one, where prepare's first look stopped at 255 bytes, and the
    // result goes into the members.
    frame_length_ = codec_.examine(header, length, stream_header_);
    if (frame_length_ == 0) {
        setup_status_ = SETUP_NO_FRAME_LENGTH;
    } else if (stream_header_.valid != 1) {
        setup_status_ = SETUP_NOT_VALID;
    } else if (stream_header_.layer != 2) {
        setup_status_ = SETUP_NOT_LAYER_II;
    }
    if (setup_status_ != SETUP_OK) return setup_status_;
    // The tables wait for the first stream that passes the checks. The flag falls only after they
    // are built, so an exception leaves the work to be tried again.
    if (tables_pending_) {
        codec_.build_tables();
        tables_pending_ = false;
    }
    if (!codec_.init(stream_header_, frame_length_, settings, format)) setup_status_ = SETUP_CORE_REFUSED;
    return setup_status_;
}

int16_t DecoderFront::decode_frame(int32_t *report, const uint8_t *frame, void *output) {
    const uint32_t result = frame != nullptr && output != nullptr ? codec_.decode(frame, output) : 0;
    if (report != nullptr) *report = static_cast<int32_t>(result);
    // 0x12000120 means 4608 bytes written and 288 consumed, giving 1; with a low half of 0 the
    // result is 0 whatever was written.
    return (result & 0xFFFF) != 0 ? 1 : 0;
}

void DecoderFront::set_decode(DecodeSettings settings) {
    global_settings_ = sanitise(settings);
    settings_installed_ = true;
}

DecodeSettings DecoderFront::player_settings() const {
    // Until settings are installed, each call reads the file again, and may write defaults into
    // it.
    return settings_installed_ ? global_settings_ : read_settings_file(settings_path_.c_str());
}

int16_t DecoderFront::sound_caps(SoundCaps *caps) {
    const DeviceCaps &found = device();
    const int16_t bits = static_cast<int16_t>(8 * found.bytes_per_sample);
    if (caps != nullptr) *caps = {found.channels, found.max_stereo_rate, found.max_mono_rate, bits};
    return bits;
}

}  // namespace hl::decoder

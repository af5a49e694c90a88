// The exports of a decoder library, compiled once into each with
// HL_DECODER_NAMESPACE naming it. No exception leaves an export, C or C++.
#include "common/guard.h"
#include "decoder/decoder_front.h"
#include "decoder/front/decode_settings.h"
#include "decoder/front/header_fields.h"
#include "decoder/front/library_front.h"

#include <memory>

using hl::decoder::library_front;

namespace HL_DECODER_NAMESPACE {

int16_t PREPSYNCSOUND(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings) {
    return hl::guarded<int16_t>(DECODE_SETUP_FAILED,
                                [&] { return library_front().prepare(header, length, format, settings); });
}

namespace {

// A frame whose decode throws reports no samples.
template <class F>
int16_t decode_or_report_nothing(int32_t *report, F &&decode) {
    bool decoded = false;
    const int16_t result = hl::guarded<int16_t>(0, [&] {
        const int16_t status = decode();
        decoded = true;
        return status;
    });
    if (!decoded && report != nullptr) *report = 0;
    return result;
}

}  // namespace

int16_t DECODEANAUDIOFRAME(int32_t *report, const uint8_t *frame, void *output) {
    return decode_or_report_nothing(report, [&] { return library_front().decode_frame(report, frame, output); });
}

// The codec and the stream state are the decoder's own; the device probe is the library's,
// made once when a stream is first fitted to it, never for a decode to a file.
struct StreamDecoder {
    explicit StreamDecoder(std::unique_ptr<hl::decoder::Codec> own_codec)
        : codec(std::move(own_codec)), front(*codec, hl::decoder::DeviceCaps{}) {}
    std::unique_ptr<hl::decoder::Codec> codec;
    hl::decoder::DecoderFront front;
};

StreamDecoder *stream_decoder_create() {
    return hl::guarded<StreamDecoder *>(nullptr, [] { return new StreamDecoder(hl::decoder::make_codec()); });
}

void stream_decoder_destroy(StreamDecoder *decoder) { delete decoder; }

int16_t stream_decoder_prepare(StreamDecoder *decoder, uint8_t *header, int16_t length, PcmWaveFormat *format,
                               DecodeSettings settings) {
    if (decoder == nullptr) return DECODE_SETUP_FAILED;
    return hl::guarded<int16_t>(DECODE_SETUP_FAILED, [&] {
        decoder->front.use_device(library_front().device());
        return decoder->front.prepare(header, length, format, settings);
    });
}

int16_t stream_decoder_prepare_for_file(StreamDecoder *decoder, uint8_t *header, int16_t length, PcmWaveFormat *format,
                                        DecodeSettings settings) {
    if (decoder == nullptr) return DECODE_SETUP_FAILED;
    return hl::guarded<int16_t>(DECODE_SETUP_FAILED,
                                [&] { return decoder->front.prepare_for_file(header, length, format, settings); });
}

int16_t stream_decoder_decode(StreamDecoder *decoder, int32_t *report, const uint8_t *frame, void *output) {
    if (decoder == nullptr) {
        if (report != nullptr) *report = 0;
        return 0;
    }
    return decode_or_report_nothing(report, [&] { return decoder->front.decode_frame(report, frame, output); });
}

uint32_t stream_decoder_drain(StreamDecoder *decoder, void *output) {
    return hl::guarded<uint32_t>(0,
                                 [&]() -> uint32_t { return decoder != nullptr ? decoder->front.drain(output) : 0; });
}

int16_t GETHEADINFO(FrameHeaderInfo *info, const uint8_t *data) { return hl::decoder::get_head_info(info, data); }

void SETDECODE(DecodeSettings settings) {
    hl::guarded([&] { library_front().set_decode(settings); });
}

int16_t GETSOUNDCAPS(SoundCaps *caps) {
    return hl::guarded<int16_t>(0, [&] { return library_front().sound_caps(caps); });
}

void GETDECODEINISETTINGS(const char *path, DecodeSettings *settings) {
    if (path == nullptr || settings == nullptr) return;
    *settings = hl::guarded<DecodeSettings>(hl::decoder::kDefaultSettings,
                                            [&] { return hl::decoder::read_settings_file(path); });
}

int16_t WEP(int16_t) { return 1; }

}  // namespace HL_DECODER_NAMESPACE

extern "C" {

HL_API int16_t PREPSYNCSOUND(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings) {
    return hl::guarded<int16_t>(DECODE_SETUP_FAILED,
                                [&] { return HL_DECODER_NAMESPACE::PREPSYNCSOUND(header, length, format, settings); });
}
HL_API int16_t DECODEANAUDIOFRAME(int32_t *report, const uint8_t *frame, void *output) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::DECODEANAUDIOFRAME(report, frame, output); });
}
HL_API int16_t GETHEADINFO(FrameHeaderInfo *info, const uint8_t *data) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::GETHEADINFO(info, data); });
}
HL_API void SETDECODE(DecodeSettings settings) {
    hl::guarded([&] { HL_DECODER_NAMESPACE::SETDECODE(settings); });
}
HL_API int16_t GETSOUNDCAPS(SoundCaps *caps) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::GETSOUNDCAPS(caps); });
}
HL_API void GETDECODEINISETTINGS(const char *path, DecodeSettings *settings) {
    hl::guarded([&] { HL_DECODER_NAMESPACE::GETDECODEINISETTINGS(path, settings); });
}
HL_API int16_t WEP(int16_t exit_type) {
    return hl::guarded<int16_t>(0, [&] { return HL_DECODER_NAMESPACE::WEP(exit_type); });
}

}  // extern "C"

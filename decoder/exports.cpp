// The exports of a decoder library, compiled once into each with
// HL_DECODER_NAMESPACE naming it. No exception leaves an export.
#include "decoder/decoder_front.h"
#include "decoder/front/decode_settings.h"
#include "decoder/front/header_fields.h"
#include "decoder/front/library_front.h"

#include <memory>

using hl::decoder::library_front;

namespace HL_DECODER_NAMESPACE {

int16_t PREPSYNCSOUND(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings) {
    try {
        return library_front().prepare(header, length, format, settings);
    } catch (...) {
        return DECODE_SETUP_FAILED;
    }
}

int16_t DECODEANAUDIOFRAME(int32_t *report, const uint8_t *frame, void *output) {
    try {
        return library_front().decode_frame(report, frame, output);
    } catch (...) {
        if (report != nullptr) *report = 0;
        return 0;
    }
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
    try {
        return new StreamDecoder(hl::decoder::make_codec());
    } catch (...) {
        return nullptr;
    }
}

void stream_decoder_destroy(StreamDecoder *decoder) { delete decoder; }

int16_t stream_decoder_prepare(StreamDecoder *decoder, uint8_t *header, int16_t length, PcmWaveFormat *format,
                               DecodeSettings settings) {
    if (decoder == nullptr) return DECODE_SETUP_FAILED;
    try {
        decoder->front.use_device(library_front().device());
        return decoder->front.prepare(header, length, format, settings);
    } catch (...) {
        return DECODE_SETUP_FAILED;
    }
}

int16_t stream_decoder_prepare_for_file(StreamDecoder *decoder, uint8_t *header, int16_t length, PcmWaveFormat *format,
                                        DecodeSettings settings) {
    if (decoder == nullptr) return DECODE_SETUP_FAILED;
    try {
        return decoder->front.prepare_for_file(header, length, format, settings);
    } catch (...) {
        return DECODE_SETUP_FAILED;
    }
}

int16_t stream_decoder_decode(StreamDecoder *decoder, int32_t *report, const uint8_t *frame, void *output) {
    try {
        if (decoder != nullptr) return decoder->front.decode_frame(report, frame, output);
    } catch (...) {}
    if (report != nullptr) *report = 0;
    return 0;
}

uint32_t stream_decoder_drain(StreamDecoder *decoder, void *output) {
    try {
        return decoder != nullptr ? decoder->front.drain(output) : 0;
    } catch (...) {
        return 0;
    }
}

int16_t GETHEADINFO(FrameHeaderInfo *info, const uint8_t *data) { return hl::decoder::get_head_info(info, data); }

void SETDECODE(DecodeSettings settings) {
    try {
        library_front().set_decode(settings);
    } catch (...) {}
}

int16_t GETSOUNDCAPS(SoundCaps *caps) {
    try {
        return library_front().sound_caps(caps);
    } catch (...) {
        return 0;
    }
}

void GETDECODEINISETTINGS(const char *path, DecodeSettings *settings) {
    if (path == nullptr || settings == nullptr) return;
    try {
        *settings = hl::decoder::read_settings_file(path);
    } catch (...) {
        *settings = hl::decoder::kDefaultSettings;
    }
}

int16_t WEP(int16_t) { return 1; }

}  // namespace HL_DECODER_NAMESPACE

extern "C" {

HL_API int16_t PREPSYNCSOUND(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings) {
    return HL_DECODER_NAMESPACE::PREPSYNCSOUND(header, length, format, settings);
}
HL_API int16_t DECODEANAUDIOFRAME(int32_t *report, const uint8_t *frame, void *output) {
    return HL_DECODER_NAMESPACE::DECODEANAUDIOFRAME(report, frame, output);
}
HL_API int16_t GETHEADINFO(FrameHeaderInfo *info, const uint8_t *data) {
    return HL_DECODER_NAMESPACE::GETHEADINFO(info, data);
}
HL_API void SETDECODE(DecodeSettings settings) { HL_DECODER_NAMESPACE::SETDECODE(settings); }
HL_API int16_t GETSOUNDCAPS(SoundCaps *caps) { return HL_DECODER_NAMESPACE::GETSOUNDCAPS(caps); }
HL_API void GETDECODEINISETTINGS(const char *path, DecodeSettings *settings) {
    HL_DECODER_NAMESPACE::GETDECODEINISETTINGS(path, settings);
}
HL_API int16_t WEP(int16_t exit_type) { return HL_DECODER_NAMESPACE::WEP(exit_type); }

}  // extern "C"

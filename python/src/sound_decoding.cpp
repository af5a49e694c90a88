#include "python/src/sound_decoding.h"

#include <cstring>
#include <optional>

#include "engine/decoded_stream.h"
#include "python/src/errors.h"

namespace hl::python {

DecodedSound decode_sound(const uint8_t *data, size_t size, const std::string &name, bool want_pcm) {
    DecodedSound sound;
    engine::PcmSink sink;
    if (want_pcm) {
        sink.write = [&sound](const uint8_t *pcm, size_t n) {
            const size_t at = sound.pcm.size();
            sound.pcm.resize(at + n / 2);
            std::memcpy(sound.pcm.data() + at, pcm, n / 2 * 2);
            return true;
        };
    }
    std::string error;
    const std::optional<engine::DecodedStream> s =
        engine::decode_sound_stream(engine::StreamInput(data, size), name, sink, error);
    if (!s) throw FormatError(error);
    sound.kind = s->kind;
    sound.layout = s->layout;
    sound.frames = s->frames;
    sound.stream_rate = s->stream_rate;
    sound.stream_channels = s->stream_channels;
    sound.bit_rate = s->nominal_bit_rate;
    sound.seconds = s->seconds;
    sound.rate = s->output.samples_per_sec;
    sound.channels = s->output.channels;
    sound.truncated = s->truncated;
    sound.damage = s->damage();
    sound.undecoded_bytes = s->undecoded_bytes;
    return sound;
}

}  // namespace hl::python

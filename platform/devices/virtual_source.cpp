#include "platform/devices/virtual_source.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <string>

#include "common/byte_order.h"
#include "platform/mmio.h"
#include "platform/wave_file.h"

namespace hl::devices {
namespace virtual_wave {

Source silence() { return Source{}; }

Source tone(double hz) {
    Source source;
    source.kind = Source::Kind::tone;
    source.tone_hz = hz;
    return source;
}

Source wav_file(const std::string &path) {
    const auto fail = [&](const char *why) { throw std::runtime_error(path + ": " + why); };
    const HMMIO file = mmioOpen(path.c_str(), nullptr, MMIO_READ);
    if (file == 0) fail("cannot open");
    // Closes the file on every way out from here, including the exceptions fail() throws.
    struct closer {
        HMMIO file;
        ~closer() { mmioClose(file, 0); }
    } close{file};

    hl::platform::WaveLayout wave;
    switch (hl::platform::read_wave_layout(file, wave)) {
    case hl::platform::WaveCheck::not_wave: fail("not a RIFF WAVE file with a format and a data chunk"); break;
    case hl::platform::WaveCheck::read_failed: fail("cannot read"); break;
    case hl::platform::WaveCheck::wave: break;
    }
    Source source;
    source.kind = Source::Kind::pcm;
    source.format = wave.format;
    const PcmWaveFormat &f = source.format;
    // The sample lookup relies on these checks: it divides by no file field, but takes the frame
    // size, sample width and channel count as consistent.
    if (f.format_tag != WAVE_FORMAT_PCM || (f.bits_per_sample != 8 && f.bits_per_sample != 16) ||
        (f.channels != 1 && f.channels != 2) || f.samples_per_sec == 0 ||
        f.block_align != f.channels * f.bits_per_sample / 8)
        fail("not 8- or 16-bit PCM of one or two channels");
    source.pcm.resize(wave.data_size);
    const LONG size = static_cast<LONG>(source.pcm.size());
    // A short read counts as failure too, so a truncated file is refused.
    if (size < 0 || mmioRead(file, reinterpret_cast<char *>(source.pcm.data()), size) != size)
        fail("cannot read the samples");
    return source;
}

}  // namespace virtual_wave

int16_t SourceReader::sample(uint64_t frame, uint16_t channel) const {
    const virtual_wave::Source &s = *source_;
    switch (s.kind) {
    case virtual_wave::Source::Kind::silence: return 0;
    case virtual_wave::Source::Kind::tone:
        return static_cast<int16_t>(
            std::lround(16384.0 * std::sin(2 * std::numbers::pi * s.tone_hz * static_cast<double>(frame) /
                                           format_.samples_per_sec)));
    case virtual_wave::Source::Kind::pcm: break;
    }
    // The file's own rate, by taking the nearest earlier sample.
    const PcmWaveFormat &in = s.format;
    const uint64_t at = frame * in.samples_per_sec / format_.samples_per_sec;
    if ((at + 1) * in.block_align > s.pcm.size()) return 0;
    const auto one = [&](uint16_t c) -> int32_t {
        const uint8_t *p = s.pcm.data() + at * in.block_align + c * (in.bits_per_sample / 8);
        if (in.bits_per_sample == 8) return (p[0] - 128) * 256;
        return static_cast<int16_t>(hl_read_le16(p));
    };
    if (in.channels == 1) return static_cast<int16_t>(one(0));
    if (format_.channels == 2) return static_cast<int16_t>(one(channel));
    return static_cast<int16_t>((one(0) + one(1)) / 2);
}

void SourceReader::read(uint8_t *out, size_t size) {
    const uint16_t bytes_per_sample = format_.bits_per_sample / 8;
    for (size_t i = 0; i < size; ++i, ++byte_) {
        // In 16-bit stereo, byte 7 is in frame 1 at offset 3: channel 1, high byte. A read may
        // thus start or stop inside a frame.
        const uint64_t frame = byte_ / format_.block_align;
        const auto within = static_cast<uint16_t>(byte_ % format_.block_align);
        const int16_t value = sample(frame, within / bytes_per_sample);
        if (bytes_per_sample == 1)
            out[i] = static_cast<uint8_t>((value >> 8) + 128);
        else
            out[i] = static_cast<uint8_t>(within % 2 == 0 ? value & 0xFF : (value >> 8) & 0xFF);
    }
}

virtual_wave::Source source_from_environment() {
    const char *setting = std::getenv("HARBORLARK_AUDIO_INPUT");
    if (setting == nullptr || std::strcmp(setting, "") == 0 || std::strcmp(setting, "silence") == 0)
        return virtual_wave::silence();
    if (std::strncmp(setting, "tone:", 5) == 0) {
        char *end = nullptr;
        const double hz = std::strtod(setting + 5, &end);
        // The whole rest must be a positive number: "tone:440" passes, "tone:440x" throws.
        if (end != setting + 5 && *end == '\0' && hz > 0) return virtual_wave::tone(hz);
        throw std::runtime_error(std::string("HARBORLARK_AUDIO_INPUT: bad tone: ") + setting);
    }
    return virtual_wave::wav_file(setting);
}

}  // namespace hl::devices

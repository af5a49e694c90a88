#include "recorder/export_source.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/decoded_stream.h"

namespace hlrec {

namespace {

std::optional<DecodedSound> read_with_libsndfile(const std::string &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return std::nullopt;
    DecodedSound sound;
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    // Room for 4096 frames, which is 8192 values in stereo. The lower bound of 1 keeps the buffer
    // from being empty.
    std::vector<int16_t> piece(4096 * static_cast<std::size_t>(std::max(info.channels, 1)));
    for (;;) {
        // The count is in frames, not samples, hence the multiplication below: 100 stereo frames
        // append 200 values. Zero or less ends the sound, and what was read so far is kept.
        const sf_count_t got = sf_readf_short(file, piece.data(), 4096);
        if (got <= 0)
            break;
        sound.samples.insert(sound.samples.end(), piece.begin(), piece.begin() + got * info.channels);
    }
    sf_close(file);
    return sound;
}

// Through decoders of its own, which start silent, so an export never carries what was played
// before. Nothing without `error` when the file is neither LBR nor MPEG Layer II.
std::optional<DecodedSound> read_stream(const std::string &path, std::string &error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    DecodedSound sound;
    hl::engine::PcmSink sink;
    sink.start = [&sound](const hl::engine::DecodedStream &s) {
        sound.rate = static_cast<int>(s.output.samples_per_sec);
        sound.channels = s.output.channels;
        return s.output.bits_per_sample == 16;
    };
    sink.write = [&sound](const uint8_t *pcm, std::size_t n) {
        const std::size_t at = sound.samples.size();
        sound.samples.resize(at + n / 2);
        std::memcpy(sound.samples.data() + at, pcm, n / 2 * 2);
        return true;
    };
    std::string stream_error;
    const std::optional<hl::engine::DecodedStream> s =
        hl::engine::decode_sound_stream(hl::engine::StreamInput(fd), path, sink, stream_error);
    ::close(fd);
    if (!s)
        return std::nullopt;
    sound.damage = s->damage();
    if (!sound.damage.empty())
        std::fprintf(stderr, "hlrec: warning: %s is damaged: %s\n", path.c_str(), sound.damage.c_str());
    return sound;
}

}  // namespace

std::optional<DecodedSound> read_sound(const std::string &path, std::string &error)
{
    if (std::optional<DecodedSound> sound = read_stream(path, error))
        return sound;
    if (!error.empty())
        return std::nullopt;
    if (std::optional<DecodedSound> sound = read_with_libsndfile(path))
        return sound;
    error = path + " is no sound this program can read";
    return std::nullopt;
}

}  // namespace hlrec

// Writes interleaved 16-bit PCM to a sound file through libsndfile, chunk by chunk in constant
// memory: WAV, FLAC, Ogg Vorbis, Ogg Opus and, where this libsndfile can, MP3. It works on a
// file descriptor the caller opened and keeps open, so that each caller puts the file in place
// its own way. libsndfile reaches the descriptor through our own I/O, so that every failed
// write is seen (some of its codecs do not check), and so that a descriptor that cannot seek
// gets a valid stream: what a codec goes back to rewrite at the end is left as first written.
#pragma once

#include <sndfile.h>
#include <soxr.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hl::soundfile {

struct Format {
    const char *extension;    // "opus", without the dot; also the name a caller may spell it by
    const char *description;  // "Ogg Opus"
    int sf_format;            // libsndfile's major | subtype
};

// Every format, in the order users are offered them.
std::span<const Format> formats();
// The format an extension names (exactly, without the dot), or null.
const Format *format_named(std::string_view extension);
// Whether this system's libsndfile writes the format at that rate and channel count.
bool can_write(const Format &format, int rate, int channels);

// Ogg Opus codes 8, 12, 16, 24 and 48 kHz only; other rates are resampled to this one.
constexpr int kOpusRate = 48000;
bool needs_resampling(const Format &format, int rate);

enum class OpenResult {
    ok,
    cannot_resample,  // the resampler could not be made; error() says why
    cannot_hold,      // libsndfile writes no such file at rate() with that many channels
    cannot_open,      // libsndfile refused the descriptor; error() says why
};

class Writer {
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    OpenResult open(int fd, const Format &format, int rate, int channels);
    // `frames` interleaved frames; false with error() set when they could not all be written.
    bool write(const int16_t *samples, std::size_t frames);
    // Drains the resampler and completes the file's headers; the descriptor stays open.
    bool finish();

    // The rate the file holds: the input's, or kOpusRate where it is resampled.
    int rate() const { return rate_; }
    bool resampling() const { return resampler_ != nullptr; }
    const std::string &error() const { return error_; }

    // libsndfile's I/O on the descriptor.
    struct Io {
        int fd = -1;
        bool seekable = false;
        sf_count_t position = 0, length = 0;
        int error = 0;  // errno of the first failed write
    };

private:
    bool write_frames(const int16_t *samples, std::size_t frames);
    bool resample(const int16_t *samples, std::size_t frames);

    bool io_failed();

    Io io_;
    SNDFILE *file_ = nullptr;
    soxr_t resampler_ = nullptr;
    int rate_ = 0;
    std::size_t channels_ = 1;
    double ratio_ = 1;
    std::vector<int16_t> resampled_;
    std::string error_;
};

}  // namespace hl::soundfile

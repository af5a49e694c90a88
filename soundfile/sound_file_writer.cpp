#include "soundfile/sound_file_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

namespace hl::soundfile {

namespace {

constexpr std::array kFormats{
    Format{"wav", "WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    Format{"flac", "FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    Format{"ogg", "Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    Format{"opus", "Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    Format{"mp3", "MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

constexpr int kOpusRates[] = {8000, 12000, 16000, 24000, 48000};

Writer::Io &io_of(void *user) { return *static_cast<Writer::Io *>(user); }

sf_count_t io_length(void *user) {
    Writer::Io &io = io_of(user);
    struct stat info {};
    if (io.seekable && ::fstat(io.fd, &info) == 0) return std::max<sf_count_t>(info.st_size, io.length);
    return io.length;
}

sf_count_t io_seek(sf_count_t offset, int whence, void *user) {
    Writer::Io &io = io_of(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? io.position : io_length(user);
    if (base + offset < 0) return -1;
    io.position = base + offset;
    return io.position;
}

sf_count_t io_read(void *data, sf_count_t bytes, void *user) {
    Writer::Io &io = io_of(user);
    if (!io.seekable) return 0;
    const ssize_t n = ::pread(io.fd, data, static_cast<size_t>(bytes), io.position);
    if (n <= 0) return 0;
    io.position += n;
    return n;
}

sf_count_t io_write(const void *data, sf_count_t bytes, void *user) {
    Writer::Io &io = io_of(user);
    if (io.error != 0) return 0;
    const auto *p = static_cast<const char *>(data);
    sf_count_t done = 0;
    if (!io.seekable && io.position < io.length) {
        // A stream cannot be rewritten: what is already sent stays, and only what lies past it goes out.
        done = std::min(bytes, io.length - io.position);
        io.position += done;
    }
    while (done < bytes) {
        const ssize_t n = io.seekable ? ::pwrite(io.fd, p + done, static_cast<size_t>(bytes - done), io.position)
                                      : ::write(io.fd, p + done, static_cast<size_t>(bytes - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            io.error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
        io.position += n;
    }
    io.length = std::max(io.length, io.position);
    return done;
}

sf_count_t io_tell(void *user) { return io_of(user).position; }

SF_VIRTUAL_IO kIo{io_length, io_seek, io_read, io_write, io_tell};

}  // namespace

std::span<const Format> formats() { return kFormats; }

const Format *format_named(std::string_view extension) {
    for (const Format &format : kFormats) {
        if (extension == format.extension) return &format;
    }
    return nullptr;
}

bool can_write(const Format &format, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format.sf_format;
    return sf_format_check(&info) != 0;
}

bool needs_resampling(const Format &format, int rate) {
    // The mask drops the container bits and leaves the codec: Opus at 44100 needs resampling,
    // while Vorbis at 44100 does not, though both are Ogg.
    return (format.sf_format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS &&
           std::find(std::begin(kOpusRates), std::end(kOpusRates), rate) == std::end(kOpusRates);
}

Writer::~Writer() {
    // For a writer dropped before finish(), or whose finish() failed while draining; a completed
    // finish() has cleared file_.
    if (file_) sf_close(file_);
    if (resampler_) soxr_delete(resampler_);
}

OpenResult Writer::open(int fd, const Format &format, int rate, int channels) {
    rate_ = rate;
    channels_ = static_cast<std::size_t>(channels);
    if (needs_resampling(format, rate)) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t failure = nullptr;
        resampler_ = soxr_create(rate, kOpusRate, static_cast<unsigned>(channels), &failure, &io, &quality, nullptr);
        if (failure) {
            resampler_ = nullptr;
            error_ = failure;
            return OpenResult::cannot_resample;
        }
        ratio_ = static_cast<double>(kOpusRate) / rate;
        rate_ = kOpusRate;
    }
    if (!can_write(format, rate_, channels)) return OpenResult::cannot_hold;
    SF_INFO info{};
    info.samplerate = rate_;
    info.channels = channels;
    info.format = format.sf_format;
    io_ = Io{fd, ::lseek(fd, 0, SEEK_CUR) >= 0, 0, 0, 0};
    file_ = sf_open_virtual(&kIo, SFM_WRITE, &info, &io_);
    if (!file_) {
        error_ = sf_strerror(nullptr);
        return OpenResult::cannot_open;
    }
    return OpenResult::ok;
}

bool Writer::write(const int16_t *samples, std::size_t frames) {
    return resampler_ ? resample(samples, frames) : write_frames(samples, frames);
}

bool Writer::finish() {
    // A null input drains what the resampler holds back.
    if (resampler_ && !resample(nullptr, 0)) return false;
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (io_failed()) return false;
    if (closed != 0) error_ = "the file could not be finished";
    return closed == 0;
}

bool Writer::io_failed() {
    if (io_.error == 0) return false;
    error_ = std::strerror(io_.error);
    errno = io_.error;
    return true;
}

bool Writer::write_frames(const int16_t *samples, std::size_t frames) {
    if (sf_writef_short(file_, samples, static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames) &&
        !io_failed())
        return true;
    if (io_failed()) return false;
    const int cause = errno;  // the caller may report the failed write's own errno
    // Some codecs fail with an error number libsndfile has no text for, and asking for its
    // text prints a complaint on stdout: the system's own reason says more.
    error_ = sf_error(file_) > 0 ? sf_strerror(file_) : std::strerror(cause ? cause : EIO);
    errno = cause;
    return false;
}

bool Writer::resample(const int16_t *samples, std::size_t frames) {
    // Expected output plus 1024 spare frames: 1000 frames from 44100 Hz give 1088 + 1024 = 2112
    // frames, or 4224 samples in stereo. A drain has 0 input frames and works with the spare room
    // alone.
    resampled_.resize((static_cast<std::size_t>(static_cast<double>(frames) * ratio_) + 1024) * channels_);
    const std::size_t room = resampled_.size() / channels_;
    std::size_t produced = 0;
    // A full buffer means more may be waiting, so the call is repeated. Only null samples mark the
    // end of the input for soxr; that drain goes on until nothing comes out.
    do {
        if (const soxr_error_t failure =
                soxr_process(resampler_, samples, frames, nullptr, resampled_.data(), room, &produced)) {
            error_ = failure;
            return false;
        }
        if (!write_frames(resampled_.data(), produced)) return false;
        frames = 0;  // the input was taken whole; what is left is the resampler's own
    } while (produced == room || (samples == nullptr && produced > 0));
    return true;
}

}  // namespace hl::soundfile

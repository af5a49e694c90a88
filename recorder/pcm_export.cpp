#include "recorder/pcm_export.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cctype>

namespace hlrec {

namespace {

constexpr int OPUS_RATES[] = {8000, 12000, 16000, 24000, 48000};

bool writable(int sf_format, int rate, int channels)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = sf_format;
    return sf_format_check(&info) != 0;
}

}  // namespace

std::vector<ExportFormat> export_formats()
{
    const std::vector<ExportFormat> all = {
        {"Wav Audio", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"FLAC", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"Ogg Vorbis", "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"Ogg Opus", "opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {"MP3", "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    std::vector<ExportFormat> usable;
    for (const ExportFormat &format : all)
        if (writable(format.sf_format, 48000, 1))
            usable.push_back(format);
    return usable;
}

std::optional<ExportFormat> export_format_for(const std::string &extension)
{
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const ExportFormat &format : export_formats())
        if (format.extension == lower)
            return format;
    return std::nullopt;
}

std::string write_pcm(int fd, const ExportFormat &format, const int16_t *samples, std::size_t frames, int rate,
                      int channels)
{
    if (channels < 1 || rate < 1)
        return "the sound has no channels or rate";
    std::vector<int16_t> resampled;
    const bool opus = (format.sf_format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS;
    if (opus && std::find(std::begin(OPUS_RATES), std::end(OPUS_RATES), rate) == std::end(OPUS_RATES)) {
        constexpr int TARGET = 48000;
        const std::size_t out_frames = frames * TARGET / static_cast<std::size_t>(rate) + 1;
        resampled.resize(out_frames * static_cast<std::size_t>(channels));
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        std::size_t done = 0;
        if (soxr_oneshot(rate, TARGET, static_cast<unsigned>(channels), samples, frames, nullptr, resampled.data(),
                         out_frames, &done, &io, nullptr, nullptr) != nullptr)
            return "the sound could not be resampled";
        resampled.resize(done * static_cast<std::size_t>(channels));
        samples = resampled.data();
        frames = done;
        rate = TARGET;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format.sf_format;
    if (!sf_format_check(&info))
        return format.name + " cannot hold this sound";
    SNDFILE *file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file == nullptr)
        return sf_strerror(nullptr);
    const sf_count_t written = sf_writef_short(file, samples, static_cast<sf_count_t>(frames));
    std::string error = written == static_cast<sf_count_t>(frames) ? std::string() : std::string(sf_strerror(file));
    if (sf_close(file) != 0 && error.empty())
        error = "the file could not be finished";
    return error;
}

}  // namespace hlrec

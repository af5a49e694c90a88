/*
 * Lists the sound formats that can be written here and writes 16-bit samples in one of them. The
 * lookup by extension searches the same probed list the menu gets, so it accepts just what that
 * list holds. The chosen ExportFormat goes to write_pcm, which opens a Writer on the caller's
 * descriptor, feeds it and finishes it, and stops with a text at the first step that fails.
 */
#include "recorder/pcm_export.h"

#include <algorithm>
#include <cctype>

#include "soundfile/sound_file_writer.h"

namespace hlrec {

namespace {

// The menu's caption for a format; WAV keeps the name this program always gave it.
std::string menu_name(const hl::soundfile::Format &format)
{
    return std::string_view(format.extension) == "wav" ? "Wav Audio" : format.description;
}

}  // namespace

std::vector<ExportFormat> export_formats()
{
    std::vector<ExportFormat> usable;
    // Each format is probed with one channel at kOpusRate, so write_pcm can still refuse a listed
    // one for another rate or channel count.
    for (const hl::soundfile::Format &format : hl::soundfile::formats())
        if (hl::soundfile::can_write(format, hl::soundfile::kOpusRate, 1))
            usable.push_back({menu_name(format), format.extension, format.sf_format});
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
    // Borrows the strings of format, which the caller keeps alive until this call returns.
    const hl::soundfile::Format written{format.extension.c_str(), format.name.c_str(), format.sf_format};
    hl::soundfile::Writer writer;
    switch (writer.open(fd, written, rate, channels)) {
    case hl::soundfile::OpenResult::ok: break;
    case hl::soundfile::OpenResult::cannot_resample: return "the sound could not be resampled";
    case hl::soundfile::OpenResult::cannot_hold: return format.name + " cannot hold this sound";
    case hl::soundfile::OpenResult::cannot_open: return writer.error();
    }
    // In pieces, so that resampling needs no second copy of the whole sound.
    constexpr std::size_t PIECE = 65536;
    // 150000 frames go out as 65536, 65536 and 18928; zero frames skip the loop and still reach
    // finish().
    for (std::size_t at = 0; at < frames; at += PIECE) {
        const std::size_t n = std::min(PIECE, frames - at);
        if (!writer.write(samples + at * static_cast<std::size_t>(channels), n))
            return writer.error();
    }
    if (!writer.finish())
        return writer.error();
    return {};
}

}  // namespace hlrec

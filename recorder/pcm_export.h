// Writes 16-bit PCM to a sound file through libsndfile: WAV, FLAC, Ogg Vorbis, Ogg Opus and,
// where this libsndfile can, MP3. Plain C++ on a file descriptor, so that any caller can put
// the file in place its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hlrec {

struct ExportFormat {
    std::string name;       // "Ogg Opus"
    std::string extension;  // "opus", without the dot
    int sf_format = 0;      // libsndfile's major | subtype
};

// The formats the installed libsndfile writes, in menu order.
std::vector<ExportFormat> export_formats();
// The format an extension (either case, without the dot) names, if it can be written.
std::optional<ExportFormat> export_format_for(const std::string &extension);

// Interleaved samples, `frames` per channel. Opus takes 8, 12, 16, 24 or 48 kHz; other rates
// are resampled to 48 kHz. Empty on success, else what went wrong. fd stays open.
std::string write_pcm(int fd, const ExportFormat &format, const int16_t *samples, std::size_t frames, int rate,
                      int channels);

}  // namespace hlrec

// The PCM of a sound file for Export: WAV and MPEG audio through libsndfile, LBR through the
// LBR decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hlrec {

struct DecodedSound {
    std::vector<int16_t> samples;  // interleaved
    int rate = 0;
    int channels = 0;
    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// nullopt with `error` set when the file cannot be read as sound.
std::optional<DecodedSound> read_sound(const std::string &path, std::string &error);

}  // namespace hlrec

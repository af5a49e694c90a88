// The PCM of a sound file for Export: LBR recordings and MPEG Layer II streams as the tool's
// decode gives them (engine/decoded_stream.h), other sound files through libsndfile.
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
    // What damage was met and passed over (an LBR frame cut short, empty length bytes);
    // empty for an intact file.
    std::string damage;
    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// nullopt with `error` set when the file cannot be read as sound.
std::optional<DecodedSound> read_sound(const std::string &path, std::string &error);

}  // namespace hlrec

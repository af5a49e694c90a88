// The benchmark speech clip, loaded once per process.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace hl::bench {

constexpr int kClipRate = 8000;

// Raw signed 16-bit little-endian mono from a file the build made.
inline std::vector<int16_t> load_raw(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("missing benchmark clip ") + path);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

inline const std::vector<int16_t> &speech_clip() {
    static const std::vector<int16_t> clip = load_raw(HL_BENCH_SPEECH_RAW);
    return clip;
}

// Seconds of audio processed per second of CPU time, as a benchmark counter.
inline double clip_seconds() { return static_cast<double>(speech_clip().size()) / kClipRate; }

}  // namespace hl::bench

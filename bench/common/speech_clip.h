// The benchmark speech clip, loaded once per process.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace hl::bench {

constexpr int kClipRate = 8000;

inline const std::vector<int16_t> &speech_clip() {
    static const std::vector<int16_t> clip = [] {
        std::ifstream in(HL_BENCH_SPEECH_RAW, std::ios::binary);
        if (!in) throw std::runtime_error("missing benchmark clip " HL_BENCH_SPEECH_RAW);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                              (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
        return samples;
    }();
    return clip;
}

// Seconds of audio processed per second of CPU time, as a benchmark counter.
inline double clip_seconds() { return static_cast<double>(speech_clip().size()) / kClipRate; }

}  // namespace hl::bench

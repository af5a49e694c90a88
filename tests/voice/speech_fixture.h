// The voice tests' speech (espeak-ng, or a recorded reader, 8000 Hz mono), noise added to it, and
// levels measured on 20 ms frames.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace hl::voice::test {

constexpr int kRate = 8000;
constexpr std::size_t kFrame = kRate / 50;

inline std::vector<int16_t> speech(const char *raw = HL_VOICE_SPEECH_RAW) {
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

inline std::vector<int16_t> scaled(const std::vector<int16_t> &samples, double gain_db) {
    std::vector<int16_t> out(samples.size());
    const double gain = std::pow(10.0, gain_db / 20.0);
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i] * gain, -32768.0, 32767.0)));
    return out;
}

// White noise of the given RMS, added to the samples.
inline std::vector<int16_t> with_noise(const std::vector<int16_t> &samples, double noise_rms) {
    std::mt19937 random(33);
    std::normal_distribution<double> noise(0.0, noise_rms);
    std::vector<int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i] + noise(random), -32768.0, 32767.0)));
    return out;
}

inline double frame_power(const std::vector<int16_t> &samples, std::size_t frame) {
    double sum = 0.0;
    for (std::size_t i = frame * kFrame; i < (frame + 1) * kFrame && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return sum / kFrame;
}

// The median power, in dB, of the frames of `samples` where `reference` is silent (pauses) or
// not; the median, so that the first frames, while the cleanup learns the noise, do not decide.
inline double level_db(const std::vector<int16_t> &samples, const std::vector<int16_t> &reference, bool pauses) {
    std::vector<double> levels;
    for (std::size_t f = 0; (f + 1) * kFrame <= reference.size(); ++f) {
        const bool silent = frame_power(reference, f) < 10.0 * 10.0;
        if (silent == pauses) levels.push_back(10.0 * std::log10(std::max(frame_power(samples, f), 1e-9)));
    }
    if (levels.empty()) return 0.0;
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

}  // namespace hl::voice::test

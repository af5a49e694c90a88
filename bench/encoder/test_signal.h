// A speech-like test signal: a voiced source with a wandering pitch through two moving
// formant resonators, in syllables with pauses and some noise.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace hl::bench {

// The fixed seed gives the same noise on every run, so results can be compared.
inline std::vector<int16_t> speech_like(size_t samples) {
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0, 1);
    std::vector<int16_t> out(samples);
    double phase = 0, y1[2] = {0, 0}, y2[2] = {0, 0};
    for (size_t n = 0; n < samples; ++n) {
        double t = static_cast<double>(n) / 8000;
        double pitch = 120 + 30 * std::sin(2 * std::numbers::pi * 0.7 * t);
        phase += pitch / 8000;
        // Emits one pulse per pitch period. Subtracting 1 instead of clearing the phase keeps the
        // fraction, so the average pitch stays exact.
        double source = phase >= 1 ? (phase -= 1, 1.0) : 0.0;
        source += 0.05 * noise(rng);
        double sample = 0;
        for (int f = 0; f < 2; ++f) {
            double centre =
                (f == 0 ? 600 : 1700) + (f == 0 ? 200 : 500) * std::sin(2 * std::numbers::pi * (0.9 + f) * t);
            // The pole radius must stay below 1 or the resonator's output would grow without
            // limit.
            double r = 0.97;
            double a1 = 2 * r * std::cos(2 * std::numbers::pi * centre / 8000);
            double y = source + a1 * y1[f] - r * r * y2[f];
            y2[f] = y1[f];
            y1[f] = y;
            sample += y;
        }
        // Negative half-waves become silence: 0.2 s of sound, then a 0.2 s pause.
        double syllable = std::max(0.0, std::sin(2 * std::numbers::pi * 2.5 * t));
        // Clamped first, because converting an out-of-range double to int16_t is undefined.
        out[n] = static_cast<int16_t>(std::clamp(600.0 * syllable * sample, -32767.0, 32767.0));
    }
    return out;
}

}  // namespace hl::bench

#include "bench/voice_cleanup/noisy_speech.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <random>

#include "bench/common/speech_clip.h"
#include "bench/voice_cleanup/speech_measures.h"

namespace hl::bench {

const char *talk_name(Talk talk) { return talk == Talk::espeak ? "espeak" : "real"; }

const std::vector<int16_t> &talk(Talk talk, std::size_t seconds) {
    static std::map<std::pair<Talk, std::size_t>, std::vector<int16_t>> cut;
    auto &part = cut[{talk, seconds}];
    if (part.empty()) {
        static const std::vector<int16_t> reader = load_raw(HL_BENCH_READER_RAW);
        const std::vector<int16_t> &whole = talk == Talk::espeak ? speech_clip() : reader;
        part.assign(whole.begin(),
                    whole.begin() + static_cast<std::ptrdiff_t>(std::min(whole.size(), seconds * kClipRate)));
    }
    return part;
}

const char *noise_name(Noise noise) {
    switch (noise) {
    case Noise::none: return "clean";
    case Noise::white: return "white";
    case Noise::pink: return "pink";
    case Noise::hum: return "hum";
    case Noise::fan: return "fan";
    case Noise::babble: return "babble";
    }
    return "";
}

std::vector<double> make_noise(Noise noise, std::size_t frames) {
    std::vector<double> out(frames, 0.0);
    std::mt19937 random(20270102);
    std::normal_distribution<double> white(0.0, 1.0);
    constexpr double kRate = 8000.0;
    const double two_pi = 2.0 * std::numbers::pi;
    switch (noise) {
    case Noise::none: break;
    case Noise::white:
        for (double &x : out) x = white(random);
        break;
    case Noise::pink: {
        // Paul Kellet's refined filter: -3 dB per octave within 0.05 dB over the audio band.
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        for (double &x : out) {
            const double w = white(random);
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            x = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
            b6 = w * 0.115926;
        }
        break;
    }
    case Noise::hum:
        // Mains hum: 50 Hz and its harmonics up to 1 kHz, odd ones stronger, as rectifiers make it.
        for (std::size_t i = 0; i < frames; ++i)
            for (int h = 1; h <= 20; ++h)
                out[i] += (h % 2 ? 1.0 : 0.5) / h * std::sin(two_pi * 50.0 * h * double(i) / kRate + h);
        break;
    case Noise::fan: {
        // Broadband rumble falling with frequency, a blade-pass tone at 120 Hz with harmonics, and
        // a slow swell of both.
        double low = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            low += 0.08 * (white(random) - low);
            const double t = double(i) / kRate;
            double blades = 0.0;
            for (int h = 1; h <= 4; ++h) blades += 0.3 / h * std::sin(two_pi * 120.0 * h * t);
            out[i] = (low * 3.0 + blades) * (1.0 + 0.2 * std::sin(two_pi * 0.7 * t));
        }
        break;
    }
    case Noise::babble: {
        // Six voices at once: the recorded talkers from six evenly spread places of their recording.
        static const std::vector<int16_t> talkers = load_raw(HL_BENCH_TALKERS_RAW);
        constexpr std::size_t kBabbleVoices = 6;
        for (std::size_t v = 0; v < kBabbleVoices; ++v) {
            const std::size_t shift = v * talkers.size() / kBabbleVoices;
            for (std::size_t i = 0; i < frames; ++i) out[i] += talkers[(i + shift) % talkers.size()];
        }
        break;
    }
    }
    return out;
}

std::vector<int16_t> mix(const std::vector<int16_t> &speech, const std::vector<double> &noise, double snr_db) {
    const std::vector<bool> active = active_frames(speech);
    double speech_power = 0.0, noise_power = 0.0;
    std::size_t count = 0;
    for (std::size_t f = 0; f < active.size(); ++f) {
        if (!active[f]) continue;
        for (std::size_t i = f * kMeasureFrame; i < (f + 1) * kMeasureFrame; ++i) {
            speech_power += double(speech[i]) * speech[i];
            noise_power += noise[i] * noise[i];
        }
        ++count;
    }
    const double gain = noise_power > 0.0 ? std::sqrt(speech_power / noise_power / std::pow(10.0, snr_db / 10.0)) : 0.0;
    std::vector<int16_t> out(speech.size());
    for (std::size_t i = 0; i < speech.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(speech[i] + gain * noise[i], -32768.0, 32767.0)));
    return out;
}

}  // namespace hl::bench

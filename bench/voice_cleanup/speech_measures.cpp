#include "bench/voice_cleanup/speech_measures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace hl::bench {

namespace {

double power_db(double power) { return 10.0 * std::log10(std::max(power, 1e-3) / (32768.0 * 32768.0)); }

double frame_power(const std::vector<int16_t> &x, std::size_t f, std::ptrdiff_t lag = 0) {
    double sum = 0.0;
    for (std::size_t i = f * kMeasureFrame; i < (f + 1) * kMeasureFrame; ++i) {
        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + lag;
        const double v = j >= 0 && j < static_cast<std::ptrdiff_t>(x.size()) ? x[static_cast<std::size_t>(j)] : 0.0;
        sum += v * v;
    }
    return sum / kMeasureFrame;
}

double sample(const std::vector<int16_t> &x, std::ptrdiff_t j) {
    return j >= 0 && j < static_cast<std::ptrdiff_t>(x.size()) ? x[static_cast<std::size_t>(j)] : 0.0;
}

constexpr std::size_t kWindow = 256;  // 32 ms around each frame, Hann-windowed
constexpr std::size_t kBins = kWindow / 2 + 1;

// Magnitudes of the spectrum of the window that starts half a window before `at`'s frame centre.
std::array<double, kBins> magnitudes(const std::vector<int16_t> &x, std::ptrdiff_t at) {
    static const auto tables = [] {
        std::vector<double> window(kWindow), cosines(kWindow * kBins), sines(kWindow * kBins);
        for (std::size_t n = 0; n < kWindow; ++n) {
            window[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(n) / kWindow);
            for (std::size_t k = 0; k < kBins; ++k) {
                cosines[k * kWindow + n] = std::cos(2.0 * std::numbers::pi * double(k * n) / kWindow);
                sines[k * kWindow + n] = std::sin(2.0 * std::numbers::pi * double(k * n) / kWindow);
            }
        }
        return std::array{window, cosines, sines};
    }();
    const std::ptrdiff_t first = at + static_cast<std::ptrdiff_t>(kMeasureFrame / 2) - kWindow / 2;
    std::array<double, kWindow> frame{};
    for (std::size_t n = 0; n < kWindow; ++n)
        frame[n] = tables[0][n] * sample(x, first + static_cast<std::ptrdiff_t>(n));
    std::array<double, kBins> out{};
    for (std::size_t k = 0; k < kBins; ++k) {
        double re = 0.0, im = 0.0;
        for (std::size_t n = 0; n < kWindow; ++n) {
            re += frame[n] * tables[1][k * kWindow + n];
            im += frame[n] * tables[2][k * kWindow + n];
        }
        out[k] = std::sqrt(re * re + im * im);
    }
    return out;
}

}  // namespace

std::vector<bool> active_frames(const std::vector<int16_t> &clean) {
    const std::size_t frames = clean.size() / kMeasureFrame;
    std::vector<double> powers(frames);
    for (std::size_t f = 0; f < frames; ++f) powers[f] = frame_power(clean, f);
    std::vector<double> sorted = powers;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) return {};
    // A recording's own room noise is a pause too: its floor is taken as the quietest 5 % of frames.
    const double floor = sorted[sorted.size() / 20];
    const double threshold = std::max(sorted.back() * 1e-4, floor * 4.0);
    std::vector<bool> active(frames);
    for (std::size_t f = 0; f < frames; ++f) active[f] = powers[f] > threshold;
    return active;
}

SpeechFigures compare(const std::vector<int16_t> &clean, const std::vector<int16_t> &output, std::size_t delay) {
    const std::vector<bool> active = active_frames(clean);
    // The lag of best correlation over the speech, within 20 ms of the codec's delay: the stage
    // before the codec may add a few ms of its own.
    const auto expected = static_cast<std::ptrdiff_t>(delay);
    std::ptrdiff_t lag = expected;
    double best = -1e300;
    for (std::ptrdiff_t d = std::max<std::ptrdiff_t>(0, expected - 160); d <= expected + 160; ++d) {
        double c = 0.0;
        for (std::size_t i = 0; i < clean.size(); i += 2)
            c += clean[i] * sample(output, static_cast<std::ptrdiff_t>(i) + d);
        if (c > best) {
            best = c;
            lag = d;
        }
    }
    double cross = 0.0, out_power = 0.0, clean_power = 0.0, pause_power = 0.0;
    std::size_t speech_frames = 0, pause_frames = 0;
    for (std::size_t f = 0; f < active.size(); ++f) {
        if (!active[f]) {
            pause_power += frame_power(output, f, lag);
            ++pause_frames;
            continue;
        }
        ++speech_frames;
        for (std::size_t i = f * kMeasureFrame; i < (f + 1) * kMeasureFrame; ++i) {
            const double y = sample(output, static_cast<std::ptrdiff_t>(i) + lag);
            cross += clean[i] * y;
            out_power += y * y;
            clean_power += double(clean[i]) * clean[i];
        }
    }
    // Segmental SNR of magnitude spectra, since the codec keeps the spectrum but not the phase:
    // the output's spectra are brought to the clean speech's level by least squares first.
    std::vector<std::array<double, kBins>> clean_spectra, output_spectra;
    for (std::size_t f = 0; f < active.size(); ++f) {
        if (!active[f]) continue;
        clean_spectra.push_back(magnitudes(clean, static_cast<std::ptrdiff_t>(f * kMeasureFrame)));
        output_spectra.push_back(magnitudes(output, static_cast<std::ptrdiff_t>(f * kMeasureFrame) + lag));
    }
    double xy = 0.0, yy = 0.0;
    for (std::size_t f = 0; f < clean_spectra.size(); ++f)
        for (std::size_t k = 0; k < kBins; ++k) {
            xy += clean_spectra[f][k] * output_spectra[f][k];
            yy += output_spectra[f][k] * output_spectra[f][k];
        }
    const double match = yy > 0.0 ? xy / yy : 0.0;
    double snr_sum = 0.0;
    for (std::size_t f = 0; f < clean_spectra.size(); ++f) {
        double signal = 0.0, error = 0.0;
        for (std::size_t k = 0; k < kBins; ++k) {
            const double e = clean_spectra[f][k] - match * output_spectra[f][k];
            signal += clean_spectra[f][k] * clean_spectra[f][k];
            error += e * e;
        }
        snr_sum += std::clamp(10.0 * std::log10((signal + 1e-9) / (error + 1e-9)), -10.0, 35.0);
    }
    SpeechFigures figures;
    figures.pause_noise_db = power_db(pause_power / std::max<std::size_t>(pause_frames, 1));
    figures.segmental_snr = snr_sum / static_cast<double>(std::max<std::size_t>(speech_frames, 1));
    figures.level_difference = 10.0 * std::log10((out_power + 1e-9) / (clean_power + 1e-9));
    return figures;
}

}  // namespace hl::bench

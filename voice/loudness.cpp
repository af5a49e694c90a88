#include "voice/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace hl::voice {

namespace {

constexpr double kLookaheadSeconds = 0.005;
constexpr double kReleaseSeconds = 0.08;
// The limiter sees true peaks per short block; each pass that still measures above the limit
// lowers its ceiling a little. The gain is corrected by what the last pass measured.
constexpr double kPeakBlockSeconds = 0.001;
constexpr double kFirstCeilingMargin = 0.3;  // dB below kTruePeakLimit
constexpr double kCeilingStep = 0.3;         // dB
constexpr int kPasses = 6;
constexpr double kLoudnessTolerance = 0.1;  // LU

double to_db(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}
double from_db(double db) { return std::pow(10.0, db / 20.0); }

int16_t to_pcm(double value) { return static_cast<int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0))); }

// Per frame, the largest gain that keeps the true peak of the block around it under `ceiling`.
std::vector<float> allowed_gain(std::span<const int16_t> samples, int rate, int channels, double gain, double ceiling) {
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    const std::size_t block = std::max<std::size_t>(1, static_cast<std::size_t>(rate * kPeakBlockSeconds));
    const std::size_t blocks = (frames + block - 1) / block;
    std::vector<double> peak(blocks, 0.0);
    ebur128_state *state =
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
    if (state) {
        std::vector<double> scaled(block * static_cast<std::size_t>(channels));
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t first = b * block, count = std::min(block, frames - first);
            for (std::size_t i = 0; i < count * static_cast<std::size_t>(channels); ++i)
                scaled[i] = samples[first * static_cast<std::size_t>(channels) + i] * gain / 32768.0;
            ebur128_add_frames_double(state, scaled.data(), count);
            for (int c = 0; c < channels; ++c) {
                double p = 0.0;
                ebur128_prev_true_peak(state, static_cast<unsigned>(c), &p);
                peak[b] = std::max(peak[b], p);
            }
        }
        ebur128_destroy(&state);
    }
    // The interpolator's delay places a block's peak partly in its neighbours.
    std::vector<float> allowed(frames, 1.0f);
    for (std::size_t b = 0; b < blocks; ++b) {
        double p = peak[b];
        if (b > 0) p = std::max(p, peak[b - 1]);
        if (b + 1 < blocks) p = std::max(p, peak[b + 1]);
        const float g = p > ceiling ? static_cast<float>(ceiling / p) : 1.0f;
        std::fill(allowed.begin() + static_cast<std::ptrdiff_t>(b * block),
                  allowed.begin() + static_cast<std::ptrdiff_t>(std::min(frames, (b + 1) * block)), g);
    }
    return allowed;
}

// A gain curve that never exceeds `allowed`: the minimum over the look-ahead window, released
// slowly, then averaged over the window so that it falls smoothly before each peak.
std::vector<float> limiter_gain(const std::vector<float> &allowed, int rate) {
    const std::size_t n = allowed.size();
    const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(rate * kLookaheadSeconds));
    const float release = static_cast<float>(std::exp(-1.0 / (rate * kReleaseSeconds)));
    std::vector<float> floor(n);
    std::deque<std::size_t> minima;  // indices of increasing values over [i, i + window)
    for (std::size_t i = 0, next = 0; i < n; ++i) {
        for (; next < std::min(n, i + window); ++next) {
            while (!minima.empty() && allowed[minima.back()] >= allowed[next]) minima.pop_back();
            minima.push_back(next);
        }
        while (minima.front() < i) minima.pop_front();
        floor[i] = allowed[minima.front()];
    }
    float held = 1.0f;
    for (float &g : floor) {
        held = std::min(g, held * release + (1.0f - release));
        g = held;
    }
    std::vector<float> smooth(n);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += floor[i];
        if (i >= window) sum -= floor[i - window];
        smooth[i] = static_cast<float>(sum / static_cast<double>(std::min(i + 1, window)));
    }
    return smooth;
}

std::vector<int16_t> apply(std::span<const int16_t> samples, int rate, int channels, double gain, double ceiling) {
    const std::vector<float> curve = limiter_gain(allowed_gain(samples, rate, channels, gain, ceiling), rate);
    std::vector<int16_t> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = to_pcm(samples[i] * gain * curve[i / static_cast<std::size_t>(channels)]);
    return out;
}

}  // namespace

LoudnessMeter::LoudnessMeter(int rate, int channels) : channels_(channels) {
    if (rate > 0 && channels > 0)
        state_ = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                              EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
}

LoudnessMeter::~LoudnessMeter() {
    if (state_) ebur128_destroy(&state_);
}

void LoudnessMeter::add(std::span<const int16_t> samples) {
    ebur128_add_frames_short(state_, samples.data(), samples.size() / static_cast<std::size_t>(channels_));
}

Loudness LoudnessMeter::result() {
    Loudness loudness{-std::numeric_limits<double>::infinity(), 0.0, -std::numeric_limits<double>::infinity()};
    double value = 0.0;
    if (ebur128_loudness_global(state_, &value) == EBUR128_SUCCESS) loudness.integrated = value;
    if (ebur128_loudness_range(state_, &value) == EBUR128_SUCCESS && std::isfinite(value)) loudness.range = value;
    double peak = 0.0;
    for (int c = 0; c < channels_; ++c)
        if (ebur128_true_peak(state_, static_cast<unsigned>(c), &value) == EBUR128_SUCCESS)
            peak = std::max(peak, value);
    loudness.true_peak = to_db(peak);
    return loudness;
}

std::optional<Loudness> measure_loudness(std::span<const int16_t> samples, int rate, int channels) {
    LoudnessMeter meter(rate, channels);
    if (!meter.ok()) return std::nullopt;
    meter.add(samples);
    return meter.result();
}

std::optional<std::vector<int16_t>> normalise_loudness(std::span<const int16_t> samples, int rate, int channels,
                                                       double target) {
    std::optional<Loudness> measured = measure_loudness(samples, rate, channels);
    if (!measured) return std::nullopt;
    if (!std::isfinite(measured->integrated)) return std::vector<int16_t>(samples.begin(), samples.end());
    double gain_db = target - measured->integrated;
    double ceiling_db = kTruePeakLimit - kFirstCeilingMargin;
    std::vector<int16_t> out;
    for (int pass = 0; pass < kPasses; ++pass) {
        out = apply(samples, rate, channels, from_db(gain_db), from_db(ceiling_db));
        const Loudness result = *measure_loudness(out, rate, channels);
        const bool peak_ok = result.true_peak <= kTruePeakLimit;
        const double miss = target - result.integrated;
        if (peak_ok && (std::abs(miss) <= kLoudnessTolerance || !std::isfinite(miss))) break;
        if (!peak_ok) ceiling_db -= kCeilingStep;
        if (std::isfinite(miss)) gain_db += miss;
    }
    // Whatever the passes left above the limit comes off the whole take.
    const double over = measure_loudness(out, rate, channels)->true_peak - kTruePeakLimit;
    if (over > 0.0) out = apply(samples, rate, channels, from_db(gain_db - over - kCeilingStep), from_db(ceiling_db));
    return out;
}

}  // namespace hl::voice

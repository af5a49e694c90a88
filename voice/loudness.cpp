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

// The limiter at one gain and ceiling, over a take fed in any pieces. Per frame, the gain allowed
// is the largest that keeps the true peak of the short block around it under the ceiling; the
// curve applied never exceeds it: the minimum over the look-ahead window, released slowly, then
// averaged over the window so that it falls smoothly before each peak. Only the look-ahead and
// a block either side are held.
class Limiter {
public:
    Limiter(int rate, int channels, double gain, double ceiling)
        : channels_(static_cast<std::size_t>(channels)),
          gain_(gain),
          ceiling_(ceiling),
          block_(std::max<std::size_t>(1, static_cast<std::size_t>(rate * kPeakBlockSeconds))),
          window_(std::max<std::size_t>(1, static_cast<std::size_t>(rate * kLookaheadSeconds))),
          release_(static_cast<float>(std::exp(-1.0 / (rate * kReleaseSeconds)))),
          peaks_(
              ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK)),
          scaled_(block_ * channels_),
          recent_(window_, 0.0f) {}
    ~Limiter() {
        if (peaks_) ebur128_destroy(&peaks_);
    }
    Limiter(const Limiter &) = delete;
    Limiter &operator=(const Limiter &) = delete;

    void add(std::span<const int16_t> samples, const PcmSink &out) {
        const std::size_t whole_block = block_ * channels_;
        for (std::size_t at = 0; at < samples.size();) {
            const std::size_t n = std::min(whole_block - partial_.size(), samples.size() - at);
            partial_.insert(partial_.end(), samples.begin() + static_cast<std::ptrdiff_t>(at),
                            samples.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            if (partial_.size() == whole_block) take_block();
        }
        emit(false, out);
    }

    void finish(const PcmSink &out) {
        if (partial_.size() >= channels_) take_block();
        settle(0.0);
        emit(true, out);
    }

private:
    void take_block() {
        const std::size_t frames = partial_.size() / channels_, count = frames * channels_;
        double peak = 0.0;
        if (peaks_) {
            for (std::size_t i = 0; i < count; ++i) scaled_[i] = partial_[i] * gain_ / 32768.0;
            ebur128_add_frames_double(peaks_, scaled_.data(), frames);
            for (std::size_t c = 0; c < channels_; ++c) {
                double p = 0.0;
                ebur128_prev_true_peak(peaks_, static_cast<unsigned>(c), &p);
                peak = std::max(peak, p);
            }
        }
        waiting_.insert(waiting_.end(), partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(count));
        partial_.erase(partial_.begin(), partial_.begin() + static_cast<std::ptrdiff_t>(count));
        settle(peak);
        pending_peak_ = peak;
        pending_frames_ = frames;
    }

    // The interpolator's delay places a block's peak partly in its neighbours, so a block's
    // allowed gain is known once the next block has been measured.
    void settle(double next_peak) {
        if (pending_frames_ == 0) return;
        const double p = std::max({previous_peak_, pending_peak_, next_peak});
        const float g = p > ceiling_ ? static_cast<float>(ceiling_ / p) : 1.0f;
        allowed_.insert(allowed_.end(), pending_frames_, g);
        known_ += pending_frames_;
        previous_peak_ = pending_peak_;
        pending_frames_ = 0;
    }

    void emit(bool end, const PcmSink &out) {
        ready_.clear();
        for (; done_ < known_ && (end || known_ >= done_ + window_); ++done_) {
            for (const std::size_t upto = std::min(known_, done_ + window_); next_ < upto; ++next_) {
                const float value = allowed_.front();
                allowed_.pop_front();
                while (!minima_.empty() && minima_.back().second >= value) minima_.pop_back();
                minima_.emplace_back(next_, value);
            }
            while (minima_.front().first < done_) minima_.pop_front();
            held_ = std::min(minima_.front().second, held_ * release_ + (1.0f - release_));
            float &oldest = recent_[done_ % window_];
            sum_ += held_;
            if (done_ >= window_) sum_ -= oldest;
            oldest = held_;
            const float curve = static_cast<float>(sum_ / static_cast<double>(std::min(done_ + 1, window_)));
            for (std::size_t c = 0; c < channels_; ++c) {
                ready_.push_back(to_pcm(waiting_.front() * gain_ * curve));
                waiting_.pop_front();
            }
            curve_ = curve;
        }
        // A last frame cut short keeps the gain of the frame before it.
        if (end)
            for (int16_t s : partial_) ready_.push_back(to_pcm(s * gain_ * curve_));
        if (!ready_.empty()) out(ready_);
    }

    const std::size_t channels_;
    const double gain_, ceiling_;
    const std::size_t block_, window_;
    const float release_;
    ebur128_state *peaks_;
    std::vector<double> scaled_;
    std::vector<int16_t> partial_;  // of the block being filled
    std::deque<int16_t> waiting_;   // measured, waiting for the look-ahead to pass
    double previous_peak_ = 0.0, pending_peak_ = 0.0;
    std::size_t pending_frames_ = 0;  // of the last block measured
    std::deque<float> allowed_;       // from frame next_ to known_
    std::size_t known_ = 0, next_ = 0, done_ = 0;
    std::deque<std::pair<std::size_t, float>> minima_;  // increasing values over the window
    float held_ = 1.0f, curve_ = 1.0f;
    std::vector<float> recent_;  // the last window of released gains
    double sum_ = 0.0;
    std::vector<int16_t> ready_;
};

bool limit(const TakeReader &take, int rate, int channels, double gain_db, double ceiling_db, const PcmSink &out) {
    Limiter limiter(rate, channels, from_db(gain_db), from_db(ceiling_db));
    if (!take([&](std::span<const int16_t> samples) { limiter.add(samples, out); })) return false;
    limiter.finish(out);
    return true;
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
    const std::size_t channels = static_cast<std::size_t>(channels_);
    // A frame split between pieces is measured once it is whole.
    if (!split_.empty()) {
        const std::size_t n = std::min(channels - split_.size(), samples.size());
        split_.insert(split_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
        samples = samples.subspan(n);
        if (split_.size() < channels) return;
        ebur128_add_frames_short(state_, split_.data(), 1);
        split_.clear();
    }
    const std::size_t frames = samples.size() / channels;
    ebur128_add_frames_short(state_, samples.data(), frames);
    split_.assign(samples.begin() + static_cast<std::ptrdiff_t>(frames * channels), samples.end());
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
    std::vector<int16_t> out;
    out.reserve(samples.size());
    const TakeReader whole = [samples](const PcmSink &sink) {
        sink(samples);
        return true;
    };
    if (!normalise_loudness(whole, rate, channels, target, [&out](std::span<const int16_t> piece) {
            out.insert(out.end(), piece.begin(), piece.end());
        }))
        return std::nullopt;
    return out;
}

bool normalise_loudness(const TakeReader &take, int rate, int channels, double target, const PcmSink &out) {
    const auto measure = [&](const TakeReader &read) -> std::optional<Loudness> {
        LoudnessMeter meter(rate, channels);
        if (!meter.ok() || !read([&meter](std::span<const int16_t> samples) { meter.add(samples); }))
            return std::nullopt;
        return meter.result();
    };
    const std::optional<Loudness> measured = measure(take);
    if (!measured) return false;
    if (!std::isfinite(measured->integrated)) return take(out);
    double gain_db = target - measured->integrated;
    double ceiling_db = kTruePeakLimit - kFirstCeilingMargin;
    // Each pass measures what the limiter would make, without keeping it.
    double made_gain_db = gain_db, made_ceiling_db = ceiling_db;
    Loudness made{};
    for (int pass = 0; pass < kPasses; ++pass) {
        made_gain_db = gain_db;
        made_ceiling_db = ceiling_db;
        const std::optional<Loudness> result = measure(
            [&](const PcmSink &sink) { return limit(take, rate, channels, made_gain_db, made_ceiling_db, sink); });
        if (!result) return false;
        made = *result;
        const bool peak_ok = made.true_peak <= kTruePeakLimit;
        const double miss = target - made.integrated;
        if (peak_ok && (std::abs(miss) <= kLoudnessTolerance || !std::isfinite(miss))) break;
        if (!peak_ok) ceiling_db -= kCeilingStep;
        if (std::isfinite(miss)) gain_db += miss;
    }
    // Whatever the passes left above the limit comes off the whole take.
    const double over = made.true_peak - kTruePeakLimit;
    if (over > 0.0) {
        made_gain_db = gain_db - over - kCeilingStep;
        made_ceiling_db = ceiling_db;
    }
    return limit(take, rate, channels, made_gain_db, made_ceiling_db, out);
}

}  // namespace hl::voice

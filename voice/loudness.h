// Loudness after EBU R128, measured with libebur128: what `info --loudness` reports, and the
// normalisation of a whole take to a target integrated loudness under a true-peak limit.
#pragma once

#include <ebur128.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace hl::voice {

constexpr double kDefaultLoudnessTarget = -16.0;  // LUFS
constexpr double kTruePeakLimit = -1.0;           // dBTP

struct Loudness {
    double integrated;  // LUFS; -infinity for silence or a take shorter than one 400 ms block
    double range;       // LU
    double true_peak;   // dBTP; -infinity for digital silence
};

// Measures interleaved 16-bit samples fed in any number of pieces (a frame may be split between
// them), in constant memory.
class LoudnessMeter {
public:
    // Check ok(): libebur128 takes rates from 16 Hz up and at most 64 channels.
    LoudnessMeter(int rate, int channels);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter &) = delete;
    LoudnessMeter &operator=(const LoudnessMeter &) = delete;

    bool ok() const { return state_ != nullptr; }
    void add(std::span<const int16_t> samples);
    Loudness result();

private:
    ebur128_state *state_ = nullptr;
    int channels_;
    std::vector<int16_t> split_;
};

std::optional<Loudness> measure_loudness(std::span<const int16_t> samples, int rate, int channels);

// Interleaved samples handed on a piece at a time.
using PcmSink = std::function<void(std::span<const int16_t>)>;
// Reads a whole take from its start into the sink, each time it is called; false when it cannot.
using TakeReader = std::function<bool(const PcmSink &)>;

// The take brought to `target` LUFS, its true peak kept at or below kTruePeakLimit by a
// look-ahead limiter, so that no sample clips. Silence comes back as it went in; nothing when
// the rate or channels cannot be measured.
std::optional<std::vector<int16_t>> normalise_loudness(std::span<const int16_t> samples, int rate, int channels,
                                                       double target = kDefaultLoudnessTarget);

// The same samples, for a take of any length: it is read several times (measured, then the
// limiter is fitted to it, then once more into `out`), and only a few milliseconds of it are held
// at a time. False when the rate or channels cannot be measured or the take cannot be read.
bool normalise_loudness(const TakeReader &take, int rate, int channels, double target, const PcmSink &out);

}  // namespace hl::voice

// Loudness after EBU R128, measured with libebur128: what `info --loudness` reports, and the
// normalisation of a whole take to a target integrated loudness under a true-peak limit.
#pragma once

#include <ebur128.h>

#include <cstddef>
#include <cstdint>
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

// Measures interleaved 16-bit samples fed in any number of pieces, in constant memory.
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
};

std::optional<Loudness> measure_loudness(std::span<const int16_t> samples, int rate, int channels);

// The take brought to `target` LUFS, its true peak kept at or below kTruePeakLimit by a
// look-ahead limiter, so that no sample clips. Silence comes back as it went in; nothing when
// the rate or channels cannot be measured.
std::optional<std::vector<int16_t>> normalise_loudness(std::span<const int16_t> samples, int rate, int channels,
                                                       double target = kDefaultLoudnessTarget);

}  // namespace hl::voice

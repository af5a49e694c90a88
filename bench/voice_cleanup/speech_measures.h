// How a processed and coded take compares with the clean speech it came from, on 20 ms frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hl::bench {

constexpr std::size_t kMeasureFrame = 160;  // 20 ms at 8000 Hz

// Frames where the clean speech is within 40 dB of its loudest frame and more than 6 dB above its
// own noise floor: speech, the rest pauses.
std::vector<bool> active_frames(const std::vector<int16_t> &clean);

struct SpeechFigures {
    double pause_noise_db;    // mean power in the pauses, dB below full scale
    double segmental_snr;     // dB, of magnitude spectra over speech frames, each clamped to [-10, 35],
                              // after the level is matched: the codec keeps spectra, not phase
    double level_difference;  // dB, the output's speech power over the clean speech's
};

// `output` lags `clean` by about `delay` samples; the exact lag is found within +-20 ms.
SpeechFigures compare(const std::vector<int16_t> &clean, const std::vector<int16_t> &output, std::size_t delay);

}  // namespace hl::bench

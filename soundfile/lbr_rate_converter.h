// Sound at any rate and channel count to what the LBR encoder takes, 8000 Hz 16-bit mono: the
// channels averaged, resampled with libsoxr, rounded. Shared by the tool's encode and the
// Python package's write, so that both give the same samples.
#pragma once

#include <soxr.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hl::soundfile {

inline constexpr int kLbrRate = 8000;

class LbrRateConverter {
public:
    LbrRateConverter() = default;
    ~LbrRateConverter();
    LbrRateConverter(const LbrRateConverter &) = delete;
    LbrRateConverter &operator=(const LbrRateConverter &) = delete;

    // False with error() set when libsoxr refuses the rate.
    bool open(int rate, int channels);
    const std::string &error() const { return error_; }

    // Appends the converted samples of `frames` interleaved frames (floats, full scale 1.0) to
    // `pcm`. No more input after a call with `frames` 0: the resampler lets out what it holds.
    void convert(const float *interleaved, size_t frames, std::vector<int16_t> &pcm);

private:
    soxr_t resampler_ = nullptr;
    int rate_ = kLbrRate;
    int channels_ = 1;
    std::string error_;
    std::vector<float> mono_, resampled_;
};

}  // namespace hl::soundfile

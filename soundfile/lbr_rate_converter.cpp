#include "soundfile/lbr_rate_converter.h"

#include <algorithm>
#include <cmath>

namespace hl::soundfile {

LbrRateConverter::~LbrRateConverter() {
    if (resampler_) soxr_delete(resampler_);
}

bool LbrRateConverter::open(int rate, int channels) {
    rate_ = rate;
    channels_ = channels;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    resampler_ = soxr_create(rate, kLbrRate, 1, &error, &io, &quality, nullptr);
    if (error) {
        error_ = error;
        return false;
    }
    return true;
}

void LbrRateConverter::convert(const float *interleaved, size_t frames, std::vector<int16_t> &pcm) {
    const auto channels = static_cast<size_t>(channels_);
    mono_.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        float sum = 0;
        for (size_t c = 0; c < channels; ++c) sum += interleaved[i * channels + c];
        mono_[i] = sum / static_cast<float>(channels_);
    }
    // An empty piece with a null input tells the resampler the input has ended.
    const bool ended = frames == 0;
    resampled_.resize(frames * kLbrRate / static_cast<size_t>(rate_) + 1024);
    size_t produced = 0;
    do {
        soxr_process(resampler_, ended ? nullptr : mono_.data(), mono_.size(), nullptr, resampled_.data(),
                     resampled_.size(), &produced);
        for (size_t i = 0; i < produced; ++i)
            pcm.push_back(static_cast<int16_t>(std::clamp(std::lround(resampled_[i] * 32768.0f), -32768L, 32767L)));
    } while (ended && produced > 0);
}

}  // namespace hl::soundfile

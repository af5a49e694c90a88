#include "voice/voice_cleanup.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>

namespace hl::voice {

namespace {

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;
// The gain control only limits peaks to this level below full scale. Its adaptive compression
// reshapes the speech's dynamics and cost clean speech more than 1 dB of segmental SNR; evening
// the level is --loudness's job, which measures the whole take.
constexpr int kLimitDbfs = 3;

std::unique_ptr<webrtc::AudioProcessing> make_processing() {
    webrtc::Config config;
    // The analog gain stage needs a mixer control we do not drive; ours is digital only.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
    if (!apm) return nullptr;
    bool ok =
        apm->high_pass_filter()->Enable(true) == webrtc::AudioProcessing::kNoError &&
        // kHigh cuts stationary noise in pauses by more than 15 dB; kVeryHigh cuts a little more but
        // takes more of the quiet speech with it.
        apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh) == webrtc::AudioProcessing::kNoError &&
        apm->noise_suppression()->Enable(true) == webrtc::AudioProcessing::kNoError &&
        apm->gain_control()->set_mode(webrtc::GainControl::kFixedDigital) == webrtc::AudioProcessing::kNoError &&
        apm->gain_control()->set_target_level_dbfs(kLimitDbfs) == webrtc::AudioProcessing::kNoError &&
        apm->gain_control()->set_compression_gain_db(0) == webrtc::AudioProcessing::kNoError &&
        apm->gain_control()->enable_limiter(true) == webrtc::AudioProcessing::kNoError &&
        apm->gain_control()->Enable(true) == webrtc::AudioProcessing::kNoError;
    return ok ? std::move(apm) : nullptr;
}

int16_t to_pcm(float value) {
    return static_cast<int16_t>(std::lround(std::clamp(value * 32768.0f, -32768.0f, 32767.0f)));
}

}  // namespace

VoiceCleanup::VoiceCleanup(int rate, int channels)
    : rate_(rate), channels_(channels), block_frames_(static_cast<std::size_t>(rate / 100)) {
    // The processing takes whole 10 ms blocks only.
    if (rate < kMinRate || rate > kMaxRate || rate % 100 != 0 || channels < 1 || channels > 2) return;
    apm_ = make_processing();
    planar_in_.resize(block_frames_ * static_cast<std::size_t>(channels));
    planar_out_.resize(planar_in_.size());
}

VoiceCleanup::~VoiceCleanup() = default;

void VoiceCleanup::run_block(std::vector<int16_t> &out, std::size_t keep) {
    const auto channels = static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < block_frames_ * channels; ++i)
        planar_in_[(i % channels) * block_frames_ + i / channels] =
            i < pending_.size() ? static_cast<float>(pending_[i]) / 32768.0f : 0.0f;
    const float *src[2] = {planar_in_.data(), planar_in_.data() + block_frames_};
    float *dest[2] = {planar_out_.data(), planar_out_.data() + block_frames_};
    const webrtc::StreamConfig config(rate_, channels_);
    if (apm_->ProcessStream(src, config, config, dest) != webrtc::AudioProcessing::kNoError)
        std::copy(planar_in_.begin(), planar_in_.end(), planar_out_.begin());
    for (std::size_t i = 0; i < keep; ++i)
        out.push_back(to_pcm(planar_out_[(i % channels) * block_frames_ + i / channels]));
    pending_.clear();
}

void VoiceCleanup::process(std::span<const int16_t> in, std::vector<int16_t> &out) {
    const std::size_t block = block_frames_ * static_cast<std::size_t>(channels_);
    while (!in.empty()) {
        const std::size_t take = std::min(block - pending_.size(), in.size());
        pending_.insert(pending_.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
        in = in.subspan(take);
        if (pending_.size() == block) run_block(out, block);
    }
}

void VoiceCleanup::finish(std::vector<int16_t> &out) {
    if (!pending_.empty()) run_block(out, pending_.size());
}

std::optional<std::vector<int16_t>> clean_voice(std::span<const int16_t> samples, int rate, int channels) {
    VoiceCleanup cleanup(rate, channels);
    if (!cleanup.ok()) return std::nullopt;
    std::vector<int16_t> out;
    out.reserve(samples.size());
    cleanup.process(samples, out);
    cleanup.finish(out);
    return out;
}

}  // namespace hl::voice

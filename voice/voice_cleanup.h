// Cleans up recorded speech before it is encoded: a high-pass filter, noise suppression and the
// gain control as a peak limiter, run on 10 ms blocks by libwebrtc-audio-processing. The stream
// keeps its length: what goes in comes out, one block late, and finish() returns the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace webrtc {
class AudioProcessing;
}

namespace hl::voice {

class VoiceCleanup {
public:
    // Rates from 8000 to 192000 Hz that are whole hundreds, one or two interleaved channels. Check ok() before use.
    VoiceCleanup(int rate, int channels);
    ~VoiceCleanup();
    VoiceCleanup(const VoiceCleanup &) = delete;
    VoiceCleanup &operator=(const VoiceCleanup &) = delete;

    bool ok() const { return apm_ != nullptr; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }

    // Takes interleaved samples and appends to `out` the cleaned samples that are ready: whole
    // blocks, so out may receive fewer than were given until finish().
    void process(std::span<const int16_t> in, std::vector<int16_t> &out);
    // Appends the cleaned rest, so that out has received as many samples as went in.
    void finish(std::vector<int16_t> &out);

    // Samples of one channel in a block.
    std::size_t block_frames() const { return block_frames_; }

private:
    void run_block(std::vector<int16_t> &out, std::size_t keep);

    int rate_;
    int channels_;
    std::size_t block_frames_;
    std::unique_ptr<webrtc::AudioProcessing> apm_;
    std::vector<int16_t> pending_;  // interleaved, fewer than one block
    std::vector<float> planar_in_;
    std::vector<float> planar_out_;
};

// Cleans a whole interleaved signal at once; nothing when the rate or channels cannot be cleaned.
std::optional<std::vector<int16_t>> clean_voice(std::span<const int16_t> samples, int rate, int channels);

}  // namespace hl::voice

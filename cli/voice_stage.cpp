#include "cli/voice_stage.h"

#include <cmath>

#include "cli/commands.h"

namespace hl::cli {

void add_voice_options(CLI::App &cmd, VoiceOptions &options) {
    cmd.add_flag("--clean", options.clean,
                 "clean up the voice first: a high-pass filter, noise suppression and automatic gain control");
    cmd.add_flag("--loudness", options.loudness,
                 "bring the whole take to the target loudness (EBU R128), its true peak limited to -1 dBTP");
    cmd.add_option_function<double>(
           "--loudness-target",
           [&options](double target) {
               options.target = target;
               options.loudness = true;
           },
           "integrated loudness for --loudness, in LUFS; implies --loudness")
        ->check(in_range("--loudness-target", -70.0, -5.0))
        ->default_str("-16");
}

VoiceStage::VoiceStage(const VoiceOptions &options, int rate, int channels)
    : options_(options), rate_(rate), channels_(channels) {
    if (options_.clean) {
        cleanup_.emplace(rate, channels);
        if (!cleanup_->ok())
            refusal_ = "--clean takes 1 or 2 channels at a rate of whole hundreds from 8000 to 192000 Hz, not " +
                       std::to_string(channels) + " at " + std::to_string(rate) + " Hz";
    }
    if (options_.loudness && !hl::voice::LoudnessMeter(rate, channels).ok())
        refusal_ =
            "--loudness cannot measure " + std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz";
}

void VoiceStage::filter(std::vector<int16_t> &pcm, std::size_t from, bool last) {
    const std::span<const int16_t> fresh(pcm.data() + from, pcm.size() - from);
    ready_.clear();
    if (cleanup_) {
        cleanup_->process(fresh, ready_);
        if (last) cleanup_->finish(ready_);
    } else {
        ready_.assign(fresh.begin(), fresh.end());
    }
    pcm.resize(from);
    if (!options_.loudness) {
        pcm.insert(pcm.end(), ready_.begin(), ready_.end());
        return;
    }
    held_.insert(held_.end(), ready_.begin(), ready_.end());
    if (!last) return;
    const std::vector<int16_t> normalised = *hl::voice::normalise_loudness(held_, rate_, channels_, options_.target);
    pcm.insert(pcm.end(), normalised.begin(), normalised.end());
    held_.clear();
}

}  // namespace hl::cli

#include "cli/voice_stage.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "cli/commands.h"

namespace hl::cli {

void add_voice_options(CLI::App &cmd, VoiceOptions &options) {
    cmd.add_flag("--clean", options.clean,
                 "clean up the voice first: a high-pass filter, noise suppression and a peak limiter");
    add_loudness_options(cmd, options,
                         "bring the whole take to the target loudness (EBU R128), its true peak limited to -1 dBTP");
}

void add_loudness_options(CLI::App &cmd, VoiceOptions &options, const std::string &help) {
    cmd.add_flag("--loudness", options.loudness, help);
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
    else if (options_.loudness && !(held_ = PcmTake::spool()))
        refusal_ = std::string("--loudness cannot keep the take in a temporary file: ") + std::strerror(errno);
}

bool VoiceStage::filter(std::vector<int16_t> &pcm, std::size_t from, bool last, const std::function<void()> &drain) {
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
        return true;
    }
    if (!held_->add(ready_)) {
        error_ = std::string("cannot keep the take in a temporary file: ") + std::strerror(errno);
        return false;
    }
    if (!last) return true;
    const bool read = hl::voice::normalise_loudness(held_->reader(), rate_, channels_, options_.target,
                                                    [&](std::span<const int16_t> piece) {
                                                        pcm.insert(pcm.end(), piece.begin(), piece.end());
                                                        drain();
                                                    });
    if (!read) error_ = std::string("cannot read back the take kept in a temporary file: ") + std::strerror(errno);
    return read;
}

}  // namespace hl::cli

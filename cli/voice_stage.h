// The voice options of encode and decode (--clean, --loudness, --loudness-target) and the stage
// that applies them to the PCM on its way to the coder or the file. With neither option, the
// PCM passes untouched.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/pcm_take.h"
#include "voice/loudness.h"
#include "voice/voice_cleanup.h"

namespace hl::cli {

struct VoiceOptions {
    bool clean = false;
    bool loudness = false;
    double target = hl::voice::kDefaultLoudnessTarget;
    bool any() const { return clean || loudness; }
};

// Adds --clean, --loudness and --loudness-target LUFS to `cmd`.
void add_voice_options(CLI::App &cmd, VoiceOptions &options);
// Adds only --loudness, with the help given, and --loudness-target LUFS.
void add_loudness_options(CLI::App &cmd, VoiceOptions &options, const std::string &help);

class VoiceStage {
public:
    VoiceStage(const VoiceOptions &options, int rate, int channels);
    // Empty when the stage can run; else why it cannot, as a sentence.
    const std::string &refusal() const { return refusal_; }

    // Replaces pcm[from, end) by what the stage has ready; `last` says the input has ended, and
    // then everything held comes out, as many samples as went in. --loudness keeps the whole
    // take in a temporary file, since it must be measured before any of it is brought to the
    // target; at the end it comes out a piece at a time, each appended to pcm and `drain`
    // called to take it. False when the take cannot be kept or read back; error() says why.
    bool filter(std::vector<int16_t> &pcm, std::size_t from, bool last, const std::function<void()> &drain);
    const std::string &error() const { return error_; }

private:
    VoiceOptions options_;
    int rate_, channels_;
    std::optional<hl::voice::VoiceCleanup> cleanup_;
    std::optional<PcmTake> held_;
    std::vector<int16_t> ready_;
    std::string refusal_, error_;
};

}  // namespace hl::cli

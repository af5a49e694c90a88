// The voice options of encode and decode (--clean, --loudness, --loudness-target) and the stage
// that applies them to the PCM on its way to the coder or the file. With neither option, the
// PCM passes untouched.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

class VoiceStage {
public:
    VoiceStage(const VoiceOptions &options, int rate, int channels);
    // Empty when the stage can run; else why it cannot, as a sentence.
    const std::string &refusal() const { return refusal_; }

    // Replaces pcm[from, end) by what the stage has ready; `last` says the input has ended, and
    // then everything held comes out, as many samples as went in. --loudness holds the whole
    // take, since it must be measured before any of it is brought to the target.
    void filter(std::vector<int16_t> &pcm, std::size_t from, bool last);

private:
    VoiceOptions options_;
    int rate_, channels_;
    std::optional<hl::voice::VoiceCleanup> cleanup_;
    std::vector<int16_t> held_;
    std::vector<int16_t> ready_;
    std::string refusal_;
};

}  // namespace hl::cli

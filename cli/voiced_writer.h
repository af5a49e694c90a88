// A writer of decode's output with the voice stage in front of it: decoded PCM goes through
// --clean and --loudness before the file gets it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/decoded_stream.h"
#include "cli/messages.h"
#include "cli/voice_stage.h"
#include "cli/pcm_bytes.h"

namespace hl::cli {

using engine::DecodedStream;

template <typename Writer>
class VoicedWriter {
public:
    VoicedWriter(Writer &writer, const VoiceOptions &options, const char *command)
        : writer_(writer), options_(options), command_(command) {}

    bool start(const DecodedStream &s) {
        if (s.output.bits_per_sample != 16) {
            complain(command_, "--clean and --loudness take 16-bit samples; the decoder gives %u-bit",
                     s.output.bits_per_sample);
            return false;
        }
        stage_.emplace(options_, static_cast<int>(s.output.samples_per_sec), s.output.channels);
        if (!stage_->refusal().empty()) {
            complain(command_, "%s", stage_->refusal().c_str());
            return false;
        }
        return writer_.start(s);
    }
    bool write(const uint8_t *pcm, size_t n) {
        append_le_samples(pcm, n, pcm_);
        if (!stage_->filter(pcm_, 0, false, [] {})) return stage_failed();
        return pass_on();
    }
    bool finish() {
        bool passed = true;
        const auto drain = [&] {
            if (passed) passed = pass_on();
            pcm_.clear();
        };
        if (stage_ && !stage_->filter(pcm_, pcm_.size(), true, drain)) return stage_failed();
        return passed && pass_on() && writer_.finish();
    }

private:
    bool stage_failed() {
        const int error = errno;
        complain(command_, "%s", stage_->error().c_str());
        errno = error;
        return false;
    }

    bool pass_on() {
        le_bytes_of(pcm_, bytes_);
        pcm_.clear();
        return bytes_.empty() || writer_.write(bytes_.data(), bytes_.size());
    }

    Writer &writer_;
    const VoiceOptions &options_;
    const char *command_;
    std::optional<VoiceStage> stage_;
    std::vector<int16_t> pcm_;
    std::vector<uint8_t> bytes_;
};

}  // namespace hl::cli

// The voice cleanup of a recorder's input (PARAM_VOICE_CLEANUP): each device buffer is cleaned in
// place before it is encoded or written and before the level meter reads it. The cleanup works
// on 10 ms blocks, so the cleaned sound runs one block behind: a take starts with 10 ms of
// silence and its last 10 ms stay in the cleanup, which keeps every buffer its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "voice/voice_cleanup.h"

namespace hl::engine {

class RecordCleanup {
public:
    bool enabled() const { return enabled_; }
    // Takes effect at the next take.
    void enable(bool on) { enabled_ = on; }

    // At the start of a take: a fresh cleanup when enabled. False when it cannot be made.
    bool start(int rate);
    void stop() { cleanup_.reset(); }
    // Cleans `bytes` of 16-bit PCM in place when a take's cleanup runs.
    void process(uint8_t *pcm, uint32_t bytes);

private:
    bool enabled_ = false;
    std::optional<hl::voice::VoiceCleanup> cleanup_;
    std::vector<int16_t> in_;
    std::vector<int16_t> ready_;  // cleaned, not yet handed back
    std::size_t ready_at_ = 0;
};

}  // namespace hl::engine

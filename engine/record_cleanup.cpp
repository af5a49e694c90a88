#include "engine/record_cleanup.h"

#include <algorithm>
#include <cstring>

namespace hl::engine {

bool RecordCleanup::start(int rate) {
    cleanup_.reset();
    if (!enabled_) return true;
    cleanup_.emplace(rate, 1);
    if (!cleanup_->ok()) {
        cleanup_.reset();
        return false;
    }
    ready_.assign(cleanup_->block_frames(), 0);
    ready_at_ = 0;
    return true;
}

void RecordCleanup::process(uint8_t *pcm, uint32_t bytes) {
    const std::size_t samples = bytes / 2;
    if (!cleanup_ || samples == 0) return;
    in_.resize(samples);
    std::memcpy(in_.data(), pcm, samples * 2);
    // What is ready is always one block ahead of what is asked for, so it never runs short.
    ready_.erase(ready_.begin(), ready_.begin() + static_cast<std::ptrdiff_t>(ready_at_));
    ready_at_ = 0;
    cleanup_->process(in_, ready_);
    const std::size_t given = std::min(samples, ready_.size());
    std::memcpy(pcm, ready_.data(), given * 2);
    ready_at_ = given;
}

}  // namespace hl::engine

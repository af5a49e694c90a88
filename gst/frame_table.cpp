/*
 * Keeps a gapless, ascending list of frame starts that grows only at its end, with one mutex
 * guarding all state. A new stream begins with reset, add extends the list, and finish freezes it
 * until the next reset.
 */
#include "gst/frame_table.h"

#include <algorithm>

namespace hl::gst {

void FrameTable::reset(uint64_t first) {
    std::lock_guard lock(mutex_);
    starts_.clear();
    first_ = end_ = first;
    complete_ = false;
}

void FrameTable::add(uint64_t offset, unsigned length) {
    std::lock_guard lock(mutex_);
    // Frames seen again, for instance after a seek back, fail the offset test and so are not
    // stored twice.
    if (complete_ || offset != end_ || length == 0) return;
    starts_.push_back(offset);
    end_ = offset + length;
}

void FrameTable::finish() {
    std::lock_guard lock(mutex_);
    complete_ = true;
}

bool FrameTable::complete() const {
    std::lock_guard lock(mutex_);
    return complete_;
}

uint64_t FrameTable::frames() const {
    std::lock_guard lock(mutex_);
    return starts_.size();
}

uint64_t FrameTable::first_offset() const {
    std::lock_guard lock(mutex_);
    return first_;
}

uint64_t FrameTable::end() const {
    std::lock_guard lock(mutex_);
    return end_;
}

std::optional<uint64_t> FrameTable::index_of(uint64_t offset) const {
    std::lock_guard lock(mutex_);
    auto it = std::lower_bound(starts_.begin(), starts_.end(), offset);
    if (it == starts_.end() || *it != offset) return std::nullopt;
    return static_cast<uint64_t>(it - starts_.begin());
}

std::optional<uint64_t> FrameTable::offset_of(uint64_t index) const {
    std::lock_guard lock(mutex_);
    if (index < starts_.size()) return starts_[index];
    // With frames at 32 (24 bytes) and 56 (10 bytes), index 2 gives 66, but only after finish.
    if (index == starts_.size() && complete_) return end_;
    return std::nullopt;
}

}  // namespace hl::gst

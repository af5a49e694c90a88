#include "gst/frame_table.h"

#include <algorithm>

namespace hl::gst {

void FrameTable::reset(uint64_t first) {
    starts_.clear();
    first_ = end_ = first;
    complete_ = false;
}

void FrameTable::add(uint64_t offset, unsigned length) {
    if (complete_ || offset != end_ || length == 0) return;
    starts_.push_back(offset);
    end_ = offset + length;
}

std::optional<uint64_t> FrameTable::index_of(uint64_t offset) const {
    auto it = std::lower_bound(starts_.begin(), starts_.end(), offset);
    if (it == starts_.end() || *it != offset) return std::nullopt;
    return static_cast<uint64_t>(it - starts_.begin());
}

std::optional<uint64_t> FrameTable::offset_of(uint64_t index) const {
    if (index < starts_.size()) return starts_[index];
    if (index == starts_.size() && complete_) return end_;
    return std::nullopt;
}

}  // namespace hl::gst

// Where each frame of an LBR stream starts, so that time and byte positions convert exactly:
// LBR frames carry no sync word, so a parser can only land on a frame it has already seen.
// The streaming thread fills it while seeks and queries read it from others.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace hl::gst {

class FrameTable {
public:
    // A new stream whose first frame starts at `first`.
    void reset(uint64_t first);
    // Records the frame of `length` bytes at `offset` when it follows the last known one.
    void add(uint64_t offset, unsigned length);
    // No frames follow the last known one.
    void finish();

    bool complete() const;
    uint64_t frames() const;
    uint64_t first_offset() const;
    std::optional<uint64_t> index_of(uint64_t offset) const;
    // Where frame `index` starts; the end of the last frame for the index after it, once known.
    std::optional<uint64_t> offset_of(uint64_t index) const;
    // Where the next unknown frame starts.
    uint64_t end() const;

private:
    mutable std::mutex mutex_;
    std::vector<uint64_t> starts_;
    uint64_t first_ = 0;
    uint64_t end_ = 0;
    bool complete_ = false;
};

}  // namespace hl::gst

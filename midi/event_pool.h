// The memory of a song's events: slots handed out in order from blocks that grow
// with the song, so that a load makes a few allocations instead of one per event
// and walks its events through memory in the order it made them. Each slot is
// still given back on its own (deleting, hole deletion, undo trimming) and then
// reused; the blocks go with the song.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "midi/song.h"

namespace hl::midi {

// A load writes one event per two or three bytes of the file: keep each in one cache line.
static_assert(sizeof(void *) != 8 || sizeof(CMIDIEVENT) <= 64);

class EventPool {
public:
    EventPool() = default;
    EventPool(const EventPool &) = delete;
    EventPool &operator=(const EventPool &) = delete;
    // Newest first, as the heap gave them.
    ~EventPool() {
        while (!blocks_.empty()) blocks_.pop_back();
    }
    // Null without memory.
    void *allocate() {
        if (free_) {
            Slot *slot = free_;
            free_ = slot->next;
            return slot;
        }
        if (next_ == end_ && !grow()) return nullptr;
        return next_++;
    }
    void release(void *memory) {
        auto *slot = static_cast<Slot *>(memory);
        slot->next = free_;
        free_ = slot;
    }

private:
    union Slot {
        Slot *next;  // while free
        alignas(CMIDIEVENT) unsigned char event[sizeof(CMIDIEVENT)];
    };
    static constexpr std::size_t FIRST_BLOCK = 64, LARGEST_BLOCK = 8192;  // slots

    bool grow() {
        const std::size_t size = blocks_.empty() ? FIRST_BLOCK : std::min(2 * block_size_, LARGEST_BLOCK);
        try {
            blocks_.reserve(blocks_.size() + 1);
        } catch (const std::bad_alloc &) {
            return false;
        }
        Slot *block = new (std::nothrow) Slot[size];
        if (!block) return false;
        blocks_.emplace_back(block);
        block_size_ = size;
        next_ = block;
        end_ = block + size;
        return true;
    }

    std::vector<std::unique_ptr<Slot[]>> blocks_;
    std::size_t block_size_ = 0;
    Slot *next_ = nullptr, *end_ = nullptr;
    Slot *free_ = nullptr;
};

}  // namespace hl::midi

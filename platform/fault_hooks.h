// The hooks through which the file and memory services ask whether a test has
// armed a fault (platform/fault_injection.h). Off, each costs one relaxed load.
#pragma once

#include <atomic>
#include <cstddef>

namespace hl::platform::faults::detail {

// How much of a transfer of `count` bytes may go through, and the errno the
// operation then fails with (0: it does not fail, though `bytes` may be short).
struct verdict {
    std::size_t bytes;
    int error;
};

extern std::atomic<bool> armed;

// growth: how many of the bytes would lie past the end of the file.
verdict judge_write(std::size_t count, std::size_t growth);
verdict judge_read(std::size_t count);
bool allocation_refused();

// What each service holds, for count_resources().
std::size_t open_files();
std::size_t open_mmio_files();
std::size_t global_blocks();

// growth() is asked only while a fault is armed.
template <class Growth>
verdict on_write(std::size_t count, Growth &&growth) {
    return armed.load(std::memory_order_relaxed) ? judge_write(count, growth()) : verdict{count, 0};
}

inline verdict on_read(std::size_t count) {
    return armed.load(std::memory_order_relaxed) ? judge_read(count) : verdict{count, 0};
}

inline bool on_allocate() { return armed.load(std::memory_order_relaxed) && allocation_refused(); }

}  // namespace hl::platform::faults::detail

// The armed faults, kept under one lock: only tests arm them, so the slow path
// may be slow.
#include "platform/fault_injection.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>

#include "platform/fault_hooks.h"

namespace hl::platform::faults {
namespace detail {

// Decides how much of a file write or read may pass, and whether a global allocation is refused,
// while a test has a fault armed. The arming and judging functions share one state and work on it
// under its mutex, so one caller at a time charges a budget. Arming sets a budget and then
// refreshes the armed flag, which the inline hooks read before they call in here. The judges spend
// the budget and report the bytes that may pass and the errno to fail with.
std::atomic<bool> armed{false};

namespace {

enum class write_fault { none, fail, short_once, disk_full };

struct fault_state {
    std::mutex mutex;
    write_fault writes = write_fault::none;
    uint64_t write_budget = 0;
    std::optional<uint64_t> read_budget;
    std::optional<uint32_t> alloc_budget;

    // Call with the mutex held, after any change to the write fault or to which budgets are set. A
    // budget used up to 0 still counts as armed, because the optional holds a value.
    void rearm() { armed.store(writes != write_fault::none || read_budget || alloc_budget, std::memory_order_relaxed); }
};

fault_state &state() {
    static fault_state instance;
    return instance;
}

}  // namespace

verdict judge_write(std::size_t count, std::size_t growth) {
    fault_state &s = state();
    std::lock_guard lock(s.mutex);
    // A full file system still lets a file be overwritten in place.
    const std::size_t charged = s.writes == write_fault::disk_full ? growth : count;
    if (s.writes == write_fault::none || charged <= s.write_budget) {
        if (s.writes != write_fault::none) s.write_budget -= charged;
        return {count, 0};
    }
    const auto room = static_cast<std::size_t>(s.write_budget);
    s.write_budget = 0;
    switch (s.writes) {
    case write_fault::fail: return {0, EIO};
    // The part that lies inside the file passes, plus the room left: with count 100, growth 60 and
    // room 20, 40 + 20 = 60 bytes land before ENOSPC.
    case write_fault::disk_full: return {count - growth + room, ENOSPC};
    case write_fault::short_once:
        // Disarming itself here is what lets the writes after the short one pass whole.
        s.writes = write_fault::none;
        s.rearm();
        return {room, 0};
    case write_fault::none: break;
    }
    return {count, 0};
}

verdict judge_read(std::size_t count) {
    fault_state &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.read_budget) return {count, 0};
    if (count > *s.read_budget) {
        // Dropping the remainder makes every later read of at least one byte fail, even one that
        // would have fitted.
        s.read_budget = 0;
        return {0, EIO};
    }
    *s.read_budget -= count;
    return {count, 0};
}

bool allocation_refused() {
    fault_state &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.alloc_budget) return false;
    if (*s.alloc_budget == 0) return true;
    --*s.alloc_budget;
    return false;
}

namespace {

void arm_writes(write_fault fault, uint64_t bytes) {
    fault_state &s = state();
    std::lock_guard lock(s.mutex);
    s.writes = fault;
    s.write_budget = bytes;
    s.rearm();
}

}  // namespace
}  // namespace detail

void fail_writes_after(uint64_t bytes) { detail::arm_writes(detail::write_fault::fail, bytes); }
void short_write_after(uint64_t bytes) { detail::arm_writes(detail::write_fault::short_once, bytes); }
void disk_full_after(uint64_t bytes) { detail::arm_writes(detail::write_fault::disk_full, bytes); }

void fail_reads_after(uint64_t bytes) {
    auto &s = detail::state();
    std::lock_guard lock(s.mutex);
    s.read_budget = bytes;
    s.rearm();
}

void fail_alloc_after(uint32_t count) {
    auto &s = detail::state();
    std::lock_guard lock(s.mutex);
    s.alloc_budget = count;
    s.rearm();
}

resource_counts count_resources() { return {detail::open_files(), detail::open_mmio_files(), detail::global_blocks()}; }

void reset() {
    auto &s = detail::state();
    std::lock_guard lock(s.mutex);
    s.writes = detail::write_fault::none;
    s.write_budget = 0;
    s.read_budget.reset();
    s.alloc_budget.reset();
    s.rearm();
}

}  // namespace hl::platform::faults

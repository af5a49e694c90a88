// Faults on demand for tests: file writes that fail, write short or fill the
// disk, file reads that fail, and global memory that runs out. Everything is
// off until a test arms it, and then counts from the moment it was armed.
// Faults reach the files and multimedia files of this layer that live on disk
// (memory images are the caller's own bytes and are never failed here).
// Thread-safe; reset() between tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/test_hooks.h"
#include "platform/types.h"

namespace hl::platform::faults {

// File writes pass the first `bytes` bytes; the write that would pass that
// budget and every later one fail with EIO, writing nothing.
HL_TEST_API void fail_writes_after(uint64_t bytes);

// The write that passes the budget writes only up to it and comes back short
// (_lwrite returns the count written, mmioWrite -1 since it is never partial);
// writes after it succeed again.
HL_TEST_API void short_write_after(uint64_t bytes);

// As a full file system: the file may grow by `bytes` more bytes; the write
// that would grow it further lands up to that point and fails with ENOSPC, as
// does every later write that grows a file. Writes in place still succeed.
HL_TEST_API void disk_full_after(uint64_t bytes);

// File reads pass the first `bytes` bytes; the read that would pass the budget
// and every later one fail with EIO.
HL_TEST_API void fail_reads_after(uint64_t bytes);

// The first `count` GlobalAlloc calls succeed, later ones return 0.
HL_TEST_API void fail_alloc_after(uint32_t count);

// Every fault off.
HL_TEST_API void reset();

// What the layer holds open, so a test or soak run can tell a leak.
struct resource_counts {
    std::size_t files;          // HFILE handles
    std::size_t mmio_files;     // HMMIO handles
    std::size_t global_blocks;  // HGLOBAL blocks
    bool operator==(const resource_counts &) const = default;
};
HL_TEST_API resource_counts count_resources();

}  // namespace hl::platform::faults

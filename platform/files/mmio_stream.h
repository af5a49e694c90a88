// The byte stores under a multimedia file handle: a file, or a caller's memory
// block. Positions are absolute; each store checks its own limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hl::platform::detail {

class mmio_stream {
public:
    virtual ~mmio_stream() = default;
    // Bytes read at position, fewer only at the end; -1 on error.
    virtual int64_t read_at(int64_t position, void *buffer, std::size_t count) = 0;
    // All count bytes or false; nothing is written when they do not fit.
    virtual bool write_at(int64_t position, const void *buffer, std::size_t count) = 0;
    virtual int64_t size() = 0;
    virtual bool close() = 0;
};

// Opens a named file with POSIX open flags; null on failure (errno set).
std::unique_ptr<mmio_stream> open_file_stream(const char *name, int flags);

// A memory file over block; its size starts at capacity, or at 0 when created
// empty, and never passes capacity.
std::unique_ptr<mmio_stream> open_memory_stream(char *block, std::size_t capacity, bool writable, bool empty);

}  // namespace hl::platform::detail

// A buffered multimedia file (named or a memory image) that closes itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mmio.h"

namespace hl::engine {

class SoundFile {
public:
    SoundFile() = default;
    // Read-only: playing needs nothing more, and read-only files must play.
    static SoundFile open_read(const std::string &name);
    // Created empty (or truncated), read-write.
    static SoundFile create(const std::string &name);
    // A fixed-size, read-only view of a caller's memory image.
    static SoundFile open_memory(const void *data, uint32_t size);

    SoundFile(SoundFile &&other) noexcept;
    SoundFile &operator=(SoundFile &&other) noexcept;
    SoundFile(const SoundFile &) = delete;
    SoundFile &operator=(const SoundFile &) = delete;
    ~SoundFile() { close(); }

    bool is_open() const { return handle_ != 0; }
    HMMIO handle() const { return handle_; }
    void close();

    // Bytes read, 0 at the end, -1 on error.
    int32_t read(void *buffer, uint32_t count);
    // True only when all bytes were written.
    bool write(const void *buffer, uint32_t count);
    // New position, -1 on error.
    int32_t seek(int32_t offset, int origin);
    int32_t position() { return seek(0, SEEK_CUR); }
    // The size, leaving the position where it was; -1 on error.
    int32_t size();

private:
    explicit SoundFile(HMMIO handle) : handle_(handle) {}
    HMMIO handle_ = 0;
};

}  // namespace hl::engine

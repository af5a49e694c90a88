/*
 * Wraps one multimedia file handle that a single SoundFile owns and closes. Moving passes the
 * handle on and leaves 0, which means not open, in the source. Reads, writes and seeks share the
 * handle's one position.
 */
#include "engine/sound_file.h"

#include <cstdio>
#include <utility>

namespace hl::engine {

SoundFile SoundFile::open_read(const std::string &name) {
    return SoundFile(mmioOpen(name.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF));
}

SoundFile SoundFile::create(const std::string &name) {
    return SoundFile(mmioOpen(name.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF));
}

SoundFile SoundFile::open_memory(const void *data, uint32_t size) {
    // The buffer length is a signed LONG, so a larger size would turn negative.
    if (data == nullptr || size > INT32_MAX) return SoundFile();
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    // The view is opened read-only, so the block is never written through this pointer.
    info.pchBuffer = static_cast<char *>(const_cast<void *>(data));
    info.cchBuffer = static_cast<LONG>(size);
    return SoundFile(mmioOpen(nullptr, &info, MMIO_READ));
}

SoundFile::SoundFile(SoundFile &&other) noexcept : handle_(std::exchange(other.handle_, 0)) {}

SoundFile &SoundFile::operator=(SoundFile &&other) noexcept {
    if (this != &other) {
        // Closes the file held so far, which would otherwise leak when its handle is overwritten.
        close();
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

void SoundFile::close() {
    // The handle is cleared as it is passed on, so a second close or the destructor does nothing.
    if (handle_ != 0) mmioClose(std::exchange(handle_, 0), 0);
}

int32_t SoundFile::read(void *buffer, uint32_t count) {
    if (count > INT32_MAX) return -1;
    return mmioRead(handle_, buffer, static_cast<LONG>(count));
}

bool SoundFile::write(const void *buffer, uint32_t count) {
    if (count > INT32_MAX) return false;
    // A short write counts as a failure, though part of the data may be in the file.
    return mmioWrite(handle_, buffer, static_cast<LONG>(count)) == static_cast<LONG>(count);
}

int32_t SoundFile::seek(int32_t offset, int origin) { return mmioSeek(handle_, offset, origin); }

int32_t SoundFile::size() {
    int32_t here = position();
    if (here < 0) return -1;
    int32_t end = seek(0, SEEK_END);
    // Fails when the old position cannot be restored, since the caller's next read would start at
    // the wrong place.
    if (seek(here, SEEK_SET) != here) return -1;
    return end;
}

}  // namespace hl::engine

/*
 * Two stores implement the same positioned reads and writes: one over a file descriptor it owns,
 * one over a memory block that stays the caller's. Neither keeps a cursor, so the caller passes a
 * position each time and advances it itself. The file store passes reads and writes through the
 * fault hooks first, while the memory store checks them against a fixed capacity. The two
 * functions at the end are the way in, as the classes are private to this unit.
 */
#include "platform/files/mmio_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fault_hooks.h"

namespace hl::platform::detail {
namespace {

class file_stream final : public mmio_stream {
public:
    explicit file_stream(int fd) : fd_(fd) {}
    ~file_stream() override { close(); }

    int64_t read_at(int64_t position, void *buffer, std::size_t count) override {
        if (const auto fault = faults::detail::on_read(count); fault.error != 0) {
            errno = fault.error;
            return -1;
        }
        auto *p = static_cast<char *>(buffer);
        std::size_t done = 0;
        // pread may return less than asked, so it is repeated until the count is reached or 0
        // marks the end of the file. A signal's interruption is retried, not reported.
        while (done < count) {
            const ssize_t n =
                ::pread(fd_, p + done, count - done, static_cast<off_t>(position) + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return -1;
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        return static_cast<int64_t>(done);
    }

    bool write_at(int64_t position, const void *buffer, std::size_t count) override {
        // A short write is a failure here: a multimedia file write is never partial.
        const auto fault = faults::detail::on_write(count, [&] {
            // Counts the bytes that would make the file longer: 20 bytes at 90 in a file of 100
            // grow it by 10, and a pure overwrite by 0.
            const int64_t end = position + static_cast<int64_t>(count);
            return static_cast<std::size_t>(std::clamp<int64_t>(end - size(), 0, static_cast<int64_t>(count)));
        });
        const auto *p = static_cast<const char *>(buffer);
        std::size_t done = 0;
        // fault.bytes limits what is written. When it is below count, that part still goes out and
        // the call then fails with errno set.
        while (done < fault.bytes) {
            const ssize_t n =
                ::pwrite(fd_, p + done, fault.bytes - done, static_cast<off_t>(position) + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        if (fault.bytes == count) return true;
        errno = fault.error != 0 ? fault.error : EIO;
        return false;
    }

    int64_t size() override {
        struct stat info {};
        return ::fstat(fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }

    bool close() override {
        if (fd_ < 0) return true;
        const int fd = fd_;
        // Cleared before the close, so that the destructor or a second call cannot close a
        // descriptor number since given to another file.
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// size_ is the end of the valid data and grows with writes, up to capacity_. The block must
// outlive the stream.
class memory_stream final : public mmio_stream {
public:
    memory_stream(char *block, std::size_t capacity, bool writable, bool empty)
        : block_(block), capacity_(capacity), size_(empty ? 0 : capacity), writable_(writable) {}

    int64_t read_at(int64_t position, void *buffer, std::size_t count) override {
        if (position < 0) return -1;
        if (static_cast<uint64_t>(position) >= size_) return 0;
        const std::size_t n = std::min(count, size_ - static_cast<std::size_t>(position));
        std::memcpy(buffer, block_ + position, n);
        return static_cast<int64_t>(n);
    }

    bool write_at(int64_t position, const void *buffer, std::size_t count) override {
        // Comparing count with the room left, after position is known to lie within capacity_,
        // avoids a sum that could overflow.
        if (!writable_ || position < 0 || static_cast<uint64_t>(position) > capacity_ ||
            count > capacity_ - static_cast<std::size_t>(position))
            return false;
        const auto at = static_cast<std::size_t>(position);
        // With size 4, two bytes written at 10 first zero offsets 4 to 9, and the size becomes 12.
        if (at > size_) std::memset(block_ + size_, 0, at - size_);  // as a file fills a gap
        std::memcpy(block_ + at, buffer, count);
        size_ = std::max(size_, at + count);
        return true;
    }

    int64_t size() override { return static_cast<int64_t>(size_); }
    bool close() override { return true; }

private:
    char *block_;
    std::size_t capacity_;
    std::size_t size_;
    bool writable_;
};

}  // namespace

std::unique_ptr<mmio_stream> open_file_stream(const char *name, int flags) {
    const int fd = ::open(name, flags | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // Set after the close, which could change errno. Whatever is not a regular file is
        // reported this way, not directories alone.
        errno = EISDIR;
        return nullptr;
    }
    return std::make_unique<file_stream>(fd);
}

std::unique_ptr<mmio_stream> open_memory_stream(char *block, std::size_t capacity, bool writable, bool empty) {
    return std::make_unique<memory_stream>(block, capacity, writable, empty);
}

}  // namespace hl::platform::detail

#include "cli/pcm_take.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "cli/user_files.h"
#include "cli/pcm_bytes.h"
#include "platform/mmio.h"
#include "platform/wave_file.h"

namespace hl::cli {

namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;

}  // namespace

std::optional<PcmTake> PcmTake::spool() {
    const int fd = temporary_file();
    if (fd < 0) return std::nullopt;
    return PcmTake(fd, 0, 0);
}

std::optional<PcmTake> PcmTake::of_wav(const std::string &path) {
    HMMIO file = mmioOpen(path.c_str(), nullptr, MMIO_READ);
    if (file == 0) return std::nullopt;
    hl::platform::WaveLayout layout;
    const bool wave = hl::platform::read_wave_layout(file, layout) == hl::platform::WaveCheck::wave;
    mmioClose(file, 0);
    if (!wave || layout.format.format_tag != WAVE_FORMAT_PCM || layout.format.bits_per_sample != 16) {
        errno = EINVAL;
        return std::nullopt;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return PcmTake(fd, layout.data_position, layout.data_size & ~uint64_t{1});
}

PcmTake::PcmTake(PcmTake &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), start_(other.start_), bytes_(other.bytes_) {}

PcmTake &PcmTake::operator=(PcmTake &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        start_ = other.start_;
        bytes_ = other.bytes_;
    }
    return *this;
}

PcmTake::~PcmTake() {
    if (fd_ >= 0) ::close(fd_);
}

bool PcmTake::add(std::span<const int16_t> samples) {
    std::vector<uint8_t> bytes;
    le_bytes_of(samples, bytes);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n =
            ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(start_ + bytes_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    bytes_ += bytes.size();
    return true;
}

bool PcmTake::read(const hl::voice::PcmSink &sink) const {
    std::vector<uint8_t> bytes(kPieceBytes);
    std::vector<int16_t> samples;
    for (uint64_t at = 0; at < bytes_;) {
        const ssize_t n =
            ::pread(fd_, bytes.data(), static_cast<std::size_t>(std::min<uint64_t>(kPieceBytes, bytes_ - at)),
                    static_cast<off_t>(start_ + at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // shorter than it was
            return false;
        }
        // A piece ends on a whole sample; an odd byte is read again with the next piece.
        const std::size_t count = static_cast<std::size_t>(n) / 2;
        if (count == 0) continue;
        samples.clear();
        append_le_samples(bytes.data(), count * 2, samples);
        sink(samples);
        at += count * 2;
    }
    return true;
}

}  // namespace hl::cli

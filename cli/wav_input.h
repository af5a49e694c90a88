// A RIFF WAVE input as libsndfile should see it: the sizes its header gives are replaced by
// what the project's one WAVE reader (platform/wave_file.h) finds, so a data size of 0 as
// streaming writers leave it, or sizes that overstate the file, mean here what they mean to
// the players. libsndfile reads a corrected header and then the data, through its virtual I/O.
#pragma once

#include <sndfile.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/mmio.h"
#include "platform/wave_file.h"

namespace hl::cli {

class WavInput {
public:
    // A regular file: the layout is read from it, and the data read from `fd` as libsndfile asks.
    static std::optional<WavInput> of_file(const std::string &path, int fd) {
        HMMIO file = mmioOpen(path.c_str(), nullptr, MMIO_READ);
        if (file == 0) return std::nullopt;
        hl::platform::WaveLayout layout;
        const bool wave = hl::platform::read_wave_layout(file, layout) == hl::platform::WaveCheck::wave;
        mmioClose(file, 0);
        if (!wave) return std::nullopt;
        std::string header(layout.data_position, '\0');
        if (::pread(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) return std::nullopt;
        return WavInput(std::move(header), layout.data_size, fd);
    }

    // A stream read once, from its start (`already_read` is what was taken of it before): its
    // header is kept and its data counted, not kept, since what libsndfile then reads of the
    // data is only for counting. Nothing when it is no WAVE stream or cannot be read.
    static std::optional<WavInput> of_counted_stream(int fd, std::string_view already_read) {
        std::string head(already_read);
        if (!read_header(fd, head)) return std::nullopt;
        // The rule is applied to an image of the stream's full length in which only the header
        // and the bytes after it are written; the rest stays untouched zero pages.
        uint64_t length = head.size();
        char scratch[65536];
        for (ssize_t n; (n = ::read(fd, scratch, sizeof scratch)) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            length += static_cast<uint64_t>(n);
        }
        const size_t size = static_cast<size_t>(std::min<uint64_t>(length, INT32_MAX));
        void *image = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (image == MAP_FAILED) return std::nullopt;
        std::memcpy(image, head.data(), std::min(head.size(), size));
        MMIOINFO info{};
        info.fccIOProc = FOURCC_MEM;
        info.pchBuffer = static_cast<char *>(image);
        info.cchBuffer = static_cast<LONG>(size);
        HMMIO file = mmioOpen(nullptr, &info, MMIO_READ);
        hl::platform::WaveLayout layout;
        const bool wave = file != 0 && hl::platform::read_wave_layout(file, layout) == hl::platform::WaveCheck::wave;
        if (file != 0) mmioClose(file, 0);
        ::munmap(image, size);
        if (!wave || layout.data_position > head.size()) return std::nullopt;
        head.resize(layout.data_position);
        return WavInput(std::move(head), layout.data_size, -1);
    }

    // A stream read once, as libsndfile asks for it, from its start (`already_read` is what was
    // taken of it before). Its length is not known before its end, so a data size of 0 that the
    // rule runs to the end of the form is presented as the largest whole data there can be, and
    // the data ends where the stream does.
    static std::optional<WavInput> of_stream(int fd, std::string_view already_read) {
        std::string head(already_read);
        if (!read_header(fd, head)) return std::nullopt;
        const size_t header_size = head.size();
        // The 8 bytes after the data chunk's header tell whether another chunk follows.
        char after[8];
        size_t got = 0;
        while (got < sizeof after) {
            const ssize_t n = ::read(fd, after + got, sizeof after - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        head.append(after, got);
        MMIOINFO info{};
        info.fccIOProc = FOURCC_MEM;
        info.pchBuffer = head.data();
        info.cchBuffer = static_cast<LONG>(head.size());
        HMMIO file = mmioOpen(nullptr, &info, MMIO_READ);
        hl::platform::WaveLayout layout;
        const bool wave = file != 0 && hl::platform::read_wave_layout(file, layout) == hl::platform::WaveCheck::wave;
        if (file != 0) mmioClose(file, 0);
        if (!wave || layout.data_position != header_size) return std::nullopt;
        const uint32_t declared = little_endian(head.data() + header_size - 4);
        const uint32_t form = little_endian(head.data() + 4);
        uint64_t data_size = declared;
        if (declared == 0 && layout.data_size > 0) {
            const uint32_t align = std::max<uint32_t>(layout.format.block_align, 1);
            const uint64_t room = form != 0 && form + 8ull > header_size ? form + 8ull - header_size : INT32_MAX;
            data_size = std::min<uint64_t>(room, INT32_MAX - header_size) / align * align;
        }
        WavInput input(head.substr(0, header_size), static_cast<uint32_t>(data_size), fd);
        input.pending_ = head.substr(header_size);
        input.streamed_ = static_cast<sf_count_t>(head.size());
        input.stream_ = true;
        return input;
    }

    // libsndfile's view; null when it does not read it. `this` must outlive the handle.
    SNDFILE *open(SF_INFO &info) {
        static SF_VIRTUAL_IO io{length_of, seek, read, nullptr, tell};
        position_ = 0;
        return sf_open_virtual(&io, SFM_READ, &info, this);
    }

private:
    WavInput(std::string header, uint32_t data_size, int fd)
        : header_(std::move(header)), data_size_(data_size), fd_(fd) {
        const auto put = [this](size_t at, uint32_t value) {
            for (int i = 0; i < 4; ++i) header_[at + i] = static_cast<char>(value >> (8 * i));
        };
        // The form holds what is presented: the header and the data, nothing after them.
        put(4, static_cast<uint32_t>(std::min<uint64_t>(header_.size() + data_size_ - 8, UINT32_MAX)));
        put(header_.size() - 4, data_size_);
    }

    // Whole chunks from the start up to and including the "data" chunk's header.
    static bool read_header(int fd, std::string &head) {
        constexpr size_t kLargestHeader = 16 << 20;  // chunks before the data: format, lists, tags
        const auto fill = [&](size_t size) {
            char buffer[4096];
            while (head.size() < size) {
                const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, size - head.size()));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) return false;
                head.append(buffer, static_cast<size_t>(n));
            }
            return true;
        };
        if (!fill(12) || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0) return false;
        for (size_t at = 12;;) {
            if (!fill(at + 8)) return false;
            if (head.compare(at, 4, "data") == 0) return true;
            const auto *p = reinterpret_cast<const unsigned char *>(head.data() + at + 4);
            const uint64_t size = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint64_t>(p[3]) << 24;
            at += 8 + size + (size & 1);
            if (at > kLargestHeader || !fill(at)) return false;
        }
    }

    static uint32_t little_endian(const char *p) {
        const auto *b = reinterpret_cast<const unsigned char *>(p);
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    }

    // Data from a stream at the position asked for: the bytes kept after the header, then the
    // stream read on, skipping forward when asked to; what was passed cannot be read again. All
    // that is asked for up to the stream's end, since libsndfile takes a short read as the end.
    sf_count_t read_stream(char *out, sf_count_t count) {
        const auto pending_start = static_cast<sf_count_t>(header_.size());
        const auto pending_end = pending_start + static_cast<sf_count_t>(pending_.size());
        sf_count_t done = 0;
        while (done < count) {
            if (position_ >= pending_start && position_ < pending_end) {
                const sf_count_t n = std::min(count - done, pending_end - position_);
                std::memcpy(out + done, pending_.data() + (position_ - pending_start), static_cast<size_t>(n));
                position_ += n;
                done += n;
                continue;
            }
            if (position_ < streamed_) break;
            // Skipped bytes land in `out` and are overwritten by the ones asked for.
            const bool skipping = streamed_ < position_;
            const sf_count_t room = skipping ? std::min(count - done, position_ - streamed_) : count - done;
            const ssize_t n = ::read(fd_, out + done, static_cast<size_t>(room));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            streamed_ += n;
            if (!skipping) {
                position_ += n;
                done += n;
            }
        }
        return done;
    }

    static WavInput &self(void *user) { return *static_cast<WavInput *>(user); }
    sf_count_t length() const { return static_cast<sf_count_t>(header_.size()) + data_size_; }
    static sf_count_t length_of(void *user) { return self(user).length(); }
    static sf_count_t tell(void *user) { return self(user).position_; }
    static sf_count_t seek(sf_count_t offset, int whence, void *user) {
        WavInput &in = self(user);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? in.position_ : in.length();
        if (base + offset < 0) return -1;
        return in.position_ = base + offset;
    }
    static sf_count_t read(void *data, sf_count_t count, void *user) {
        WavInput &in = self(user);
        auto *out = static_cast<char *>(data);
        sf_count_t done = 0;
        const auto header_size = static_cast<sf_count_t>(in.header_.size());
        if (in.position_ < header_size) {
            done = std::min(count, header_size - in.position_);
            std::memcpy(out, in.header_.data() + in.position_, static_cast<size_t>(done));
            in.position_ += done;
        }
        const sf_count_t wanted = std::min(count - done, std::max<sf_count_t>(in.length() - in.position_, 0));
        if (wanted <= 0) return done;
        if (in.fd_ < 0) {
            std::memset(out + done, 0, static_cast<size_t>(wanted));  // a counted stream's data is not kept
            in.position_ += wanted;
            return done + wanted;
        }
        if (in.stream_) return done + in.read_stream(out + done, wanted);
        const ssize_t n = ::pread(in.fd_, out + done, static_cast<size_t>(wanted), in.position_);
        if (n > 0) in.position_ += n;
        return done + std::max<ssize_t>(n, 0);
    }

    std::string header_;
    uint32_t data_size_ = 0;
    int fd_ = -1;
    sf_count_t position_ = 0;
    bool stream_ = false;
    std::string pending_;      // of a stream: the bytes read after the header
    sf_count_t streamed_ = 0;  // of a stream: the position of its next byte
};

}  // namespace hl::cli

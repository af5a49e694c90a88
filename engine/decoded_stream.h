// An LBR recording or an MPEG Layer II stream decoded to a file through decoders of its own,
// frame by frame as the players walk it, read piece by piece so that memory stays the same for
// any length; the one decode of the tool's `decode` and `info` and of hlrec's Export. It owes
// nothing to the sound device: 16-bit samples at the stream's own rate and channels.
//
// Damaged LBR recordings follow one rule: a length byte of 0 is an empty frame of one byte,
// and a last frame cut short is dropped, never read past its end; both are reported.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/lbr_format.h"
#include "common/mpeg_stream.h"
#include "decoder/qsadlbr.h"
#include "decoder/qsadmpg.h"
#include "engine/recording_files.h"

namespace hl::engine {

struct DecodedStream {
    const char *kind = "";    // "LBR" or "MPEG"
    const char *layout = "";  // where the frames start and how the stream announces itself
    uint32_t frames = 0;
    uint64_t frame_bytes = 0;  // bytes of all frames
    uint32_t stream_rate = 0;  // Hz, as coded
    uint16_t stream_channels = 0;
    uint32_t nominal_bit_rate = 0;  // bit/s; 0 when the stream does not state one
    double seconds = 0;
    PcmWaveFormat output{};  // of the decoded PCM
    uint64_t pcm_bytes = 0;
    bool truncated = false;            // the last frame runs past the end of the file (LBR: dropped)
    uint32_t empty_length_frames = 0;  // LBR frames whose length byte is 0, decoded as empty
    uint64_t undecoded_bytes = 0;      // from the first byte that is no frame to the end
    // The LBR damage met and passed over, as the warnings of every path say it; empty when none.
    std::string damage() const {
        std::string text;
        if (truncated && std::string_view(kind) == "LBR") text = "its last frame is cut short and was left out";
        if (empty_length_frames > 0)
            text += (text.empty() ? "a" : "; a") + std::string(" length byte of 0 (") +
                    std::to_string(empty_length_frames) + " in all) was decoded as an empty frame";
        return text;
    }
};

// Where the decoded PCM goes: `start` once the output format is known, then `write` for each
// frame's PCM. Either returns false to stop (the output cannot be written).
struct PcmSink {
    std::function<bool(const DecodedStream &)> start = [](const DecodedStream &) { return true; };
    std::function<bool(const uint8_t *, size_t)> write;  // empty: only the description is wanted
};

// What the decode reads: a file descriptor (a file, a pipe) or bytes held in memory.
class StreamInput {
public:
    explicit StreamInput(int fd) : fd_(fd) {}
    StreamInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    // As ::read: the count read, 0 at the end, -1 with errno set.
    ssize_t read(uint8_t *into, size_t count) {
        if (fd_ >= 0) return ::read(fd_, into, count);
        const size_t n = std::min(count, size_ - position_);
        std::memcpy(into, data_ + position_, n);
        position_ += n;
        return static_cast<ssize_t>(n);
    }
    // The whole input's size, when it can also be read at any offset and `consumed` bytes read
    // so far are all it has given (it started at its beginning).
    std::optional<uint32_t> size_when_whole(uint64_t consumed) const {
        if (fd_ < 0) {
            if (consumed != position_ || size_ > UINT32_MAX) return std::nullopt;
            return static_cast<uint32_t>(size_);
        }
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > UINT32_MAX ||
            ::lseek(fd_, 0, SEEK_CUR) != static_cast<off_t>(consumed))
            return std::nullopt;
        return static_cast<uint32_t>(info.st_size);
    }
    int64_t read_at(uint32_t offset, uint8_t *into, uint32_t count) const {
        if (fd_ >= 0) return ::pread(fd_, into, count, offset);
        const size_t n = offset < size_ ? std::min<size_t>(count, size_ - offset) : 0;
        std::memcpy(into, data_ + offset, n);
        return static_cast<int64_t>(n);
    }

private:
    int fd_ = -1;
    const uint8_t *data_ = nullptr;
    size_t size_ = 0, position_ = 0;
};

// Decodes the stream read from `input` (`name` says it in messages), after the first bytes
// `already_read` from it, into `sink`. Nothing with `error` set when it is no LBR or MPEG
// Layer II stream or cannot be read; `error` is "write" when the sink refused.
std::optional<DecodedStream> decode_sound_stream(StreamInput input, const std::string &name, const PcmSink &sink,
                                                 std::string &error, std::string_view already_read = {});

}  // namespace hl::engine

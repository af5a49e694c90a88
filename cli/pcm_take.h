// 16-bit PCM kept in a file while it is measured: read back from its start, a piece at a time,
// as often as the loudness normalisation asks, so that a take of any length stays out of memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "voice/loudness.h"

namespace hl::cli {

class PcmTake {
public:
    // An unnamed temporary file, gone when closed; nothing (errno set) when none can be made.
    static std::optional<PcmTake> spool();
    // The samples of a WAV file of 16-bit PCM; nothing when it is none or cannot be read.
    static std::optional<PcmTake> of_wav(const std::string &path);

    PcmTake(PcmTake &&other) noexcept;
    PcmTake &operator=(PcmTake &&other) noexcept;
    PcmTake(const PcmTake &) = delete;
    ~PcmTake();

    // Appends to the samples; false (errno set) when they cannot be written.
    bool add(std::span<const int16_t> samples);
    // Every sample from the first into `sink`; false (errno set) when they cannot be read.
    bool read(const hl::voice::PcmSink &sink) const;
    hl::voice::TakeReader reader() const {
        return [this](const hl::voice::PcmSink &sink) { return read(sink); };
    }
    uint64_t samples() const { return bytes_ / 2; }

private:
    PcmTake(int fd, uint64_t start, uint64_t bytes) : fd_(fd), start_(start), bytes_(bytes) {}
    int fd_;
    uint64_t start_, bytes_;
};

}  // namespace hl::cli

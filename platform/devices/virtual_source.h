// The sound a virtual input device records: its source rendered in the open
// format, byte by byte from the start of the recording.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/devices/virtual_wave.h"

namespace hl::devices {

class SourceReader {
public:
    SourceReader(std::shared_ptr<const virtual_wave::Source> source, const PcmWaveFormat &format)
        : source_(std::move(source)), format_(format) {}
    // Writes the next size bytes of the recording.
    void read(uint8_t *out, size_t size);

private:
    int16_t sample(uint64_t frame, uint16_t channel) const;

    std::shared_ptr<const virtual_wave::Source> source_;
    PcmWaveFormat format_;
    uint64_t byte_ = 0;
};

// The source HARBORLARK_AUDIO_INPUT names; silence when unset. Throws
// std::runtime_error when it names a file that cannot be read.
virtual_wave::Source source_from_environment();

}  // namespace hl::devices

// An LBR recording or an MPEG Layer II stream held in memory, described and decoded by the
// tool's own decode (engine/decoded_stream.h), each stream through decoders of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hl::python {

struct DecodedSound {
    std::string kind;    // "LBR" or "MPEG"
    std::string layout;  // where the frames start and how the stream announces itself
    uint32_t frames = 0;
    uint32_t stream_rate = 0;  // Hz, as coded
    uint16_t stream_channels = 0;
    uint32_t bit_rate = 0;  // bit/s; 0 when the stream states none
    double seconds = 0;
    uint32_t rate = 0;  // of the decoded PCM
    uint16_t channels = 0;
    bool truncated = false;        // the last frame runs past the end of the input
    std::string damage;            // the LBR damage passed over, as the tool's warning says it
    uint64_t undecoded_bytes = 0;  // from the first byte that is no frame to the end
    std::vector<int16_t> pcm;      // interleaved; empty unless asked for
};

// Throws FormatError with the tool's text (`name` says the input in it) when the bytes are
// neither, or when the decoder refuses them. Safe from any thread.
DecodedSound decode_sound(const uint8_t *data, size_t size, const std::string &name, bool want_pcm);

}  // namespace hl::python

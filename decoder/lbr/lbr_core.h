// The LBR decoding core: one frame of the bit stream to 384 PCM samples.
#pragma once

#include "decoder/lbr/lbr_tables.h"
#include "decoder/lbr/synthesis.h"

#include <cstdint>

namespace hl::lbr {

struct FrameReport {
    int bytes_consumed;  // the frame's length byte, 1 for an empty frame
    int bytes_written;   // always kFrameOutputBytes
};

class LbrCore {
public:
    // The filter-bank tables; needed before the first frame. Built once per process, safely
    // from any thread.
    static void build_tables() { build_synthesis_tables(); }

    // Prepares a new stream: the subband store is cleared, the synthesis
    // memory keeps ringing out the previous stream.
    void setup();

    // A new stream that owes nothing to the previous one: subband store and synthesis memory
    // are cleared.
    void reset();

    // frame: byte 0 is the length byte L, followed by L - 1 payload bytes.
    // pcm: room for 384 samples (768 bytes, any alignment).
    FrameReport decode(const uint8_t *frame, void *pcm);

    // The dequantised subband samples of the last frame, [slot][band].
    const int16_t (&subband_samples() const)[kSlots][kBands] { return subband_; }

private:
    void parse_frame(const uint8_t *frame, int length);

    int16_t subband_[kSlots][kBands] = {};
    SynthesisFilter filter_;
};

}  // namespace hl::lbr

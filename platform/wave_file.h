// The layout of a RIFF WAVE file, read once for everyone who plays one.
#pragma once

#include "common/records.h"
#include "platform/mmio.h"
#include "platform/types.h"

namespace hl::platform {

struct WaveLayout {
    PcmWaveFormat format{};     // the first 16 bytes of the "fmt " chunk
    DWORD format_position = 0;  // file position of the "fmt " data
    DWORD data_position = 0;    // of the first sample byte
    DWORD data_size = 0;        // the sample bytes present
};

enum class WaveCheck { wave, not_wave, read_failed };

// From the start of the file: a "RIFF" form "WAVE" holding a "fmt " chunk of at
// least 16 bytes and then a "data" chunk. Sizes that overstate the file hold
// the bytes that are there; a data size of 0, as streaming writers leave it,
// with bytes after it that are not another chunk, runs to the end of the form;
// data that ends with the form is taken in whole sample frames.
// The format is not judged here. Leaves the position at the first sample.
HL_API WaveCheck read_wave_layout(HMMIO file, WaveLayout &layout);

}  // namespace hl::platform

/** \file
 * The layout of a RIFF WAVE file, read once for everyone who plays one.
 */
#pragma once

#include "common/records.h"
#include "platform/mmio.h"
#include "platform/types.h"

namespace hl::platform {

/** Where a RIFF WAVE file keeps its format and its samples. */
struct WaveLayout {
    PcmWaveFormat format{};     ///< the first 16 bytes of the "fmt " chunk
    DWORD format_position = 0;  ///< file position of the "fmt " data
    DWORD data_position = 0;    ///< file position of the first sample byte
    DWORD data_size = 0;        ///< the sample bytes present
};

/** What read_wave_layout() found. */
enum class WaveCheck {
    wave,         ///< a RIFF WAVE file; the layout is filled
    not_wave,     ///< not a RIFF WAVE file, or one without a usable "fmt " or "data" chunk
    read_failed,  ///< the file could not be read or positioned
};

/** Reads the layout of file from its start: a "RIFF" form "WAVE" holding a "fmt " chunk of at
 *  least 16 bytes and then a "data" chunk. Sizes that overstate the file hold
 *  the bytes that are there; a data size of 0, as streaming writers leave it,
 *  with bytes after it that are not another chunk, runs to the end of the form;
 *  data that ends with the form is taken in whole sample frames (of the format's block
 *  align). The format is not judged here. On WaveCheck::wave, layout is filled and the
 *  position is left at the first sample; otherwise layout is untouched and the position
 *  is anywhere. The handle's thread rule is mmio.h's. */
HL_API WaveCheck read_wave_layout(HMMIO file, WaveLayout &layout);

}  // namespace hl::platform

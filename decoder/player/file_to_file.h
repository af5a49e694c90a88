// DECODEFILETOFILE: a whole MPEG audio file decoded to a RIFF WAVE file.
#pragma once

#include "decoder/front/front.h"
#include "decoder/host_hooks.h"
#include "platform/types.h"

namespace hl::decoder {

// Decodes from the input's position to its end and writes a WAV file at the
// output's position. 1 on success; 0 after showing the first error
// ("Decoder initialization error.", "Read error.", "Write error.") in an
// "MPEG Audio Error" box.
int16_t decode_file_to_file(DecoderFront &front, HFILE input, HFILE output, DecodeSettings settings,
                            const DecodeProgress &progress);

}  // namespace hl::decoder

// Small WAV and LBR files for the media tests, built in memory and written to a
// scratch directory.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/lbr_file.h"
#include "tests/support/riff.h"
#include "tests/support/scratch_dir.h"

namespace hl::media::test {

using hl::testing::Bytes;

// PCM samples counting up, so that order and completeness show in what is played.
inline Bytes ramp(size_t size) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return data;
}

inline Bytes wav_file(const Bytes &data, uint32_t rate = 8000, uint16_t channels = 1, uint16_t bits = 16,
                      uint16_t tag = 1) {
    return hl::testing::wav_image(hl::testing::wave_format(rate, channels, bits, tag), data);
}

// The 32-byte header block and `frames` frames of frame_length bytes each.
inline Bytes lbr_file(size_t frames, uint8_t frame_length = 54) {
    return hl::testing::lbr_file(frames, frame_length,
                                 [](size_t frame, size_t at) { return static_cast<uint8_t>(frame * 31 + at); });
}

// Written to a scratch directory that lasts as long as the test program.
inline std::string write_file(const std::string &name, const Bytes &bytes) {
    static const hl::testing::ScratchDir dir("hlmedia-test");
    return dir.write(name, bytes);
}

}  // namespace hl::media::test

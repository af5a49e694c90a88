// Opening the sound window's source: a PCM WAV or an LBR file, named or as a memory
// image, and where its format and samples are.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types.h"

namespace hl::media {

enum : int16_t { FORMAT_PCM_WAV = 1, FORMAT_LBR = -3 };

// Bytes read from the start of an LBR file to recognise it and prepare its decoder.
inline constexpr uint32_t LBR_PROBE_BYTES = 255;

struct SoundSource {
    HMMIO file = 0;
    std::unique_ptr<uint8_t[]> copy;  // the caller's name or image; the memory file reads it
    uint32_t format_position = 0;     // WAV: data of the "fmt " chunk
    uint32_t data_position = 0;       // first byte to play
    uint32_t data_size = 0;           // WAV: the "data" chunk; LBR: the whole file
    int16_t format_code = 0;

    SoundSource() = default;
    SoundSource(SoundSource &&other) noexcept;
    SoundSource &operator=(SoundSource &&other) noexcept;
    ~SoundSource();
    void close();
};

// Copies size bytes at data (a file name with flag 1, an image with flag 2) and opens
// them as a WAV or LBR sound. Returns false, holding nothing, when they are neither.
bool open_sound_source(const void *data, uint32_t size, uint32_t flags, SoundSource &source);

}  // namespace hl::media

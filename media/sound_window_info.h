// The sound window's records: one SoundInfo per host record, one SoundPlayback per
// playback.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "decoder/qsadlbr.h"
#include "media/sound_window_source.h"
#include "platform/devices/wave.h"
#include "platform/types.h"

namespace hl::media {

inline constexpr int SOUND_BUFFERS = 4;

struct SoundPlayback {
    HWAVEOUT device = 0;
    std::array<WAVEHDR, SOUND_BUFFERS> headers{};
    // Handed to the device and not yet taken back; only these may be continued.
    std::array<bool, SOUND_BUFFERS> queued{};
    std::array<std::unique_ptr<char[]>, SOUND_BUFFERS> buffers;
    uint32_t buffer_size = 0;
    uint16_t current = 0;  // the header expected to complete next
    uint16_t timer = 0;
    int16_t outstanding = 0;
};

enum : uint16_t { SOUND_LOADED = 1, SOUND_PLAYING = 2, SOUND_AUTOPLAY = 8 };

}  // namespace hl::media

struct SoundInfo {
    hl::media::SoundSource source;
    HWND parent = 0;
    uint16_t flags = hl::media::SOUND_AUTOPLAY;
    uint32_t read_position = 0;
    std::unique_ptr<hl::media::SoundPlayback> playback;
    // An LBR source's decoder, the window's alone, prepared at each playback's start.
    qsadlbr::StreamDecoderPtr decoder;
    HWND window = 0;

    bool has(uint16_t flag) const { return (flags & flag) != 0; }
};

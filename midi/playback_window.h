// For C++ hosts of the C interface (c_interface.h): the playback window's class, caption
// and system-menu commands, and closing one song while another plays.
#pragma once

#include <cstdint>

#include "platform/types.h"

#include "common/api.h"

namespace hl::midi {

inline constexpr const char *PLAYBACK_WINDOW_CLASS = "HlMidiDLL";
inline constexpr const char *PLAYBACK_WINDOW_CAPTION = "Harborlark Midi";
enum : UINT { COMMAND_START_PLAYING = 201, COMMAND_STOP_PLAYING = 202, COMMAND_MUTE = 203 };

// Closes one song even while another plays; a song that plays is stopped first.
HL_API int16_t close_song(uint16_t handle);

}  // namespace hl::midi

/** \file
 * For C++ hosts of the C interface (c_interface.h): the playback window's class, caption
 * and system-menu commands, and closing one song while another plays. Owner thread. */
#pragma once

#include <cstdint>

#include "platform/types.h"

#include "common/api.h"

namespace hl::midi {

/** The playback window's class, registered when the library loads; HLMIDIWNDPROC is its
 * procedure. */
inline constexpr const char *PLAYBACK_WINDOW_CLASS = "HlMidiDLL";
/** The playback window's caption. */
inline constexpr const char *PLAYBACK_WINDOW_CAPTION = "Harborlark Midi";
/** The playback window's system-menu commands (WM_SYSCOMMAND). */
enum : UINT {
    COMMAND_START_PLAYING = 201,  ///< "&Start Playing": the window's song from its start, no marks, no repeat
    COMMAND_STOP_PLAYING = 202,   ///< "&Stop Playing", in its place while the song plays
    COMMAND_MUTE = 203            ///< "&Mute": toggles; while checked play stops and cannot start
};

/** Closes one song even while another plays; a song that plays is stopped first. Returns 1,
 * or 0 for an unknown handle. */
HL_API int16_t close_song(uint16_t handle);

}  // namespace hl::midi

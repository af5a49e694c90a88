// The sound window itself: its class, its creation and its system menu.
#pragma once

#include "media/sound_window_info.h"
#include "platform/types.h"

namespace hl::media {

inline constexpr const char *SOUND_WINDOW_CLASS = "HlSoundDLL";
inline constexpr const char *SOUND_WINDOW_CAPTION = "Harborlark Sound";

// System menu commands of the window.
enum : UINT { COMMAND_START_PLAYING = 2, COMMAND_STOP_PLAYING = 3, COMMAND_MUTE = 4 };

// Creates the minimized window for info, owned by its parent; false on failure.
bool create_sound_window(SoundInfo &info);

}  // namespace hl::media

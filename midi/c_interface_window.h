// The playback window of the C interface: the notify window of the engine,
// whose system menu follows the state of play.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace hl::midi {

// The playback window for playing `handle`, created (owned by parent) when
// there is none. An existing window that played another handle closes that
// song first. 0 when the window cannot be made.
HWND playback_window_for(HWND parent, uint16_t handle);
void destroy_playback_window();

}  // namespace hl::midi

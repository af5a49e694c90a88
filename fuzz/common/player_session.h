// The ground the playback fuzz targets stand on: the virtual wave devices on
// the manual clock, and nothing carried over from one input to the next.
#pragma once

#include <cstdint>

namespace hl::fuzz {

// Once per process; returns true so it can initialise a static.
bool start_virtual_session();
// Advances the manual clock in 55 ms steps, so timers and devices run.
void run_for(uint32_t ms);
// After each input, with every device closed: drops posted messages and what
// the virtual outputs kept, which would otherwise grow without end.
void end_input();

}  // namespace hl::fuzz

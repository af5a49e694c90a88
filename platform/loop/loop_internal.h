// What the clock and the window code need of each other and of the message
// loop. Times here are on a 64-bit timeline of platform milliseconds, so
// deadlines compare correctly across the 32-bit wrap.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace hl::platform::detail {

// clock.cpp
uint64_t clock_now();
bool clock_is_manual();

// loop.cpp
std::optional<uint64_t> earliest_window_timer();
// Fires the earliest window timer due at or before now; false when none is.
bool fire_due_window_timer(uint64_t now);
// Dispatches the window messages queued at the time of the call.
void dispatch_queued_window_messages();
void kill_window_timers(HWND window);
// The clock or the timers changed: wake a waiting loop and the host.
void wake_loop();

}  // namespace hl::platform::detail

/** \file
 * The platform clock's controls for C++: a manual clock for tests, and callbacks at a time
 * for the device layer. The C API of the clock is clock.h.
 */
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.h"

namespace hl::platform {

/** Replaces the system clock with a manual one that stands at start_ms until
 *  advanced, and wakes the message loop. Thread-safe, but meant for test set-up. */
HL_API void use_manual_clock(uint32_t start_ms = 0);

/** Back to the system's monotonic millisecond clock, and wakes the message loop.
 *  Thread-safe, but meant for test set-up. */
HL_API void use_system_clock();

/** Whether the manual clock is in use. Any thread. */
HL_API bool manual_clock_active();

/** Manual clock only (no effect on the system clock): moves the clock forward by
 *  ms in steps, stopping at each due scheduled callback and window timer in time
 *  order (scheduled callbacks before window timers due at the same millisecond),
 *  with the clock reading that moment while it runs. Between steps, messages
 *  posted to windows are dispatched, as a running message loop would; messages
 *  posted with no window and WM_QUIT stay queued. Call on the owner thread of
 *  the message loop. */
HL_API void advance_clock(uint32_t ms);

/** A callback of schedule_at(). */
using clock_callback = std::function<void()>;

/** "Call me at time T" for the device layer: runs fn once the platform clock reads
 *  when_ms (a time up to about 24 days behind the clock counts as passed, across the
 *  32-bit wrap). Returns an id for cancel_scheduled(), never 0.
 *  System clock: fn runs on the platform's clock thread (at once if that time has passed),
 *  without the clock's lock held. Manual clock: fn runs inside advance_clock() on the
 *  caller's thread. fn may schedule and cancel callbacks. Any thread. */
HL_API uint32_t schedule_at(uint32_t when_ms, clock_callback fn);

/** After cancel_scheduled returns, the callback does not start; if it is running
 *  on another thread, cancel_scheduled waits for it to finish (unless called from
 *  that callback itself). Unknown ids are ignored. Any thread. */
HL_API void cancel_scheduled(uint32_t id);

}  // namespace hl::platform

// The periodic multimedia timer: callbacks on a timer thread of their own, woken
// by absolute sleeps on the monotonic clock.
#pragma once

#include <stdint.h>

#include "platform/devices/wave.h"  // MMRESULT and the MMSYSERR_* results

#ifdef __cplusplus
extern "C" {
#endif

HL_ENUM(uint16_t){TIME_ONESHOT = 0, TIME_PERIODIC = 1};

// Runs on the timer thread. message and the two reserved values are 0.
typedef void (*LPTIMECALLBACK)(uint16_t id, uint16_t message, uintptr_t user, uint32_t reserved1, uint32_t reserved2);

// delay: the period (or the one-shot delay) in ms, at least 1; resolution: the
// accuracy wanted in ms, 0 the best. Returns the event's id, 0 on failure.
HL_API uint16_t timeSetEvent(uint16_t delay, uint16_t resolution, LPTIMECALLBACK callback, uintptr_t user,
                             uint16_t flags);
// Once this returns the callback is not running and will not run again, unless it
// is called from the callback itself, which then finishes normally.
HL_API MMRESULT timeKillEvent(uint16_t id);

#ifdef __cplusplus
}  // extern "C"
#endif

/** \file
 * The periodic multimedia timer: callbacks on a timer thread of their own, woken
 * by absolute sleeps on the monotonic clock. While the platform's manual clock is in use
 * (clock_control.h), events set then ride on it instead and run inside advance_clock().
 */
#pragma once

#include <stdint.h>

#include "platform/devices/wave.h"  // MMRESULT and the MMSYSERR_* results

#ifdef __cplusplus
extern "C" {
#endif

/** Kinds of timer event, the flags of timeSetEvent(). */
HL_ENUM(uint16_t){
    TIME_ONESHOT = 0,   ///< the callback runs once, after the delay
    TIME_PERIODIC = 1,  ///< the callback runs every period until the event is killed
};

/** A timer event's callback, run on the timer thread (one thread for every event, so
 *  callbacks never overlap), or inside advance_clock() on the manual clock. id is the
 *  event's, user the value given to timeSetEvent(); message and the two reserved values
 *  are 0. It may kill its own event or any other. */
typedef void (*LPTIMECALLBACK)(uint16_t id, uint16_t message, uintptr_t user, uint32_t reserved1, uint32_t reserved2);

/** Starts a timer event. delay: the period (or the one-shot delay) in ms, at least 1;
 *  resolution: the accuracy wanted in ms, 0 the best (every event gets the best accuracy);
 *  flags: TIME_ONESHOT or TIME_PERIODIC. A periodic event keeps its rate, each tick due
 *  one period after the one before; after a stall of more than ten periods it starts
 *  afresh rather than firing a burst. Returns the event's id, 0 on failure (a delay of 0,
 *  a null callback, unknown flags, no id left). Any thread. */
HL_API uint16_t timeSetEvent(uint16_t delay, uint16_t resolution, LPTIMECALLBACK callback, uintptr_t user,
                             uint16_t flags);
/** Stops the event. Once this returns the callback is not running and will not run again,
 *  unless it is called from the callback itself, which then finishes normally. Returns
 *  MMSYSERR_NOERROR, or MMSYSERR_INVALPARAM for an unknown id (also a one-shot event that
 *  has fired). Any thread; may block while the callback finishes. */
HL_API MMRESULT timeKillEvent(uint16_t id);

#ifdef __cplusplus
}  // extern "C"
#endif

/** \file
 * The playback engine's C controls; the engine itself, its threads and locks are described
 * in playback_control.h. Call them on the owner thread, except the tick, which the periodic
 * timer runs. None blocks for long: each holds the engine's lock for a moment. */
#pragma once

#include <stdint.h>

#include "platform/types.h"

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif
/** Sets the repeat of the play in progress (each PLAYSONG sets its own): 1 starts again at
 * the left mark at the end or the right mark, any other value ends play there. */
HL_API void SETAUTOREPEAT(int16_t flag);
/** Sets the periodic timer's period `delay` and its `resolution`, both in ms (2 and 1 before
 * any call), and `notify_period`, the timer ticks between two position notifications (40
 * before any call). Delay and resolution apply from the next PLAYSONG, the notify period at
 * once. */
HL_API void SETTIMERVALUES(uint16_t delay, uint16_t resolution, uint16_t notify_period);
/** Drops the start snapshot (the controllers and programs sent before play starts at a
 * position), so that the next start or repeat builds it again from the song; call it after
 * changing events directly, bypassing the members. Nothing while no song plays. */
HL_API void MIDIRESETSNAPSHOT(void);
/** Note-off for every note and channel of every output device that opens; blocks while it
 * sends them. */
HL_API void MIDIPANIC(void);
/** The periodic tick, exported as TIMERPROC; the timer that PLAYSONG starts calls it on its own
 * thread, and the arguments are not used. It plays the events that are due, and skips its turn
 * when the engine's lock is taken. In C++ the platform's timer procedure type already has that
 * name, so C++ callers use this one. */
HL_API void MIDI_TIMERPROC(uint16_t id, uint16_t message, uintptr_t user, uint32_t reserved1,
                           uint32_t reserved2) __asm__("TIMERPROC");
#ifdef __cplusplus
}  // extern "C"
#endif

// C++: the engine's controls as well.
#ifdef __cplusplus
#include "midi/playback_control.h"
#endif

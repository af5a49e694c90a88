// The playback engine's C controls; the engine itself, its threads and locks are described
// in playback_control.h.
#pragma once

#include <stdint.h>

#include "platform/types.h"

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif
HL_API void SETAUTOREPEAT(int16_t flag);
// Delay and resolution apply from the next PLAYSONG, the notify period at once.
HL_API void SETTIMERVALUES(uint16_t delay, uint16_t resolution, uint16_t notify_period);
HL_API void MIDIRESETSNAPSHOT(void);
// Note-off for every note and channel of every output device that opens.
HL_API void MIDIPANIC(void);
// The periodic tick, exported as TIMERPROC. In C++ the platform's timer
// procedure type already has that name, so C++ callers use this one.
HL_API void MIDI_TIMERPROC(uint16_t id, uint16_t message, uintptr_t user, uint32_t reserved1,
                           uint32_t reserved2) __asm__("TIMERPROC");
#ifdef __cplusplus
}  // extern "C"
#endif

// C++: the engine's controls as well.
#ifdef __cplusplus
#include "midi/playback_control.h"
#endif

// The playback engine: one song at a time to the MIDI outputs, driven by the
// periodic timer. The tick runs on the timer's thread; whatever it shares with
// the caller's thread is guarded by one lock. The end of play is completed on
// the caller's thread by a hidden end-of-play window, which closes the outputs
// and tells the notify window (WM_TIMER, wParam 1, or 2 after a pause).
#pragma once

#include <cstdint>

#include "platform/types.h"

#include "common/api.h"

class CMIDIFILE;

namespace hl::midi {

// Notifications to the notify window, as the word parameter of WM_TIMER.
enum : WPARAM { NOTIFY_POSITION = 0, NOTIFY_ENDED = 1, NOTIFY_PAUSED = 2 };

// Stop and pause requests: the tick ends play at its next run.
HL_API void request_stop(bool pause);
// Ends play at once, as the end-of-play window would (notification included):
// once this returns no tick runs and the outputs are closed.
HL_API void end_play_now();
// While muted, PLAYSONG refuses to start.
HL_API void set_play_muted(bool muted);
HL_API void set_notify(HWND window, uint16_t period);
// Resets, closes and empties every output of the slot table.
HL_API void close_outputs();
// The last velocity per channel.
HL_API void read_velocities(uint8_t out[16]);

}  // namespace hl::midi

extern "C" {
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
}

// The plain functions of the MIDI library: songs named by handles (1, 2, ...)
// from a song table, played through the playback window "Harborlark Midi",
// whose system menu offers start/stop (201/202) and mute (203). Results are 1
// for success and 0 for failure or an unknown handle.
#pragma once

#include <stdint.h>

#include "midi/playback.h"  // SETAUTOREPEAT, SETTIMERVALUES, MIDIRESETSNAPSHOT, MIDIPANIC, the tick
#include "platform/types.h"

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

// source: a file name, or a memory image of `size` bytes when memory is non-zero.
HL_API uint16_t MIDIOPENFILE(const void *source, uint32_t size, int16_t memory);
HL_API int16_t MIDICLOSE(uint16_t handle);
// Stops play first.
HL_API int16_t MIDICLOSEALL(void);
HL_API int16_t MIDIPLAY(uint16_t handle, HWND parent, uint32_t start, uint32_t left_mark, uint32_t right_mark,
                        int16_t repeat);
HL_API void MIDISTOPPLAY(void);
HL_API void MIDIPAUSEPLAY(void);
HL_API int16_t MIDIISPLAYING(void);
HL_API int16_t MIDISETOUTDEVICE(uint16_t handle, int16_t device);
HL_API void MIDIDESTROYPLAYBACKWINDOW(uint16_t handle);
HL_API uint32_t MIDIGETSONGPOINTER(void);
HL_API uint32_t MIDIGETLASTPOS(uint16_t handle);
HL_API uint16_t MIDIGETDIVISION(uint16_t handle);
HL_API int16_t MIDIGETDENOM(uint16_t handle);
HL_API void MIDISETLEFTMARK(uint16_t handle, uint32_t ticks);
HL_API void MIDISETRIGHTMARK(uint16_t handle, uint32_t ticks);
HL_API uint32_t MIDITICKS2TIME(uint16_t handle, uint32_t ticks);
HL_API uint32_t MIDITIME2TICKS(uint16_t handle, uint32_t ms);
HL_API uint16_t MIDISETNOTIFYWINDOW(HWND window, uint16_t notify_period);
HL_API void MIDIREADSAMPLEDVELOCITYS(uint8_t *velocities);
HL_API LRESULT HLMIDIWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

#ifdef __cplusplus
}  // extern "C"
#endif

// C++: the playback window's names and commands, and closing one song.
#ifdef __cplusplus
#include "midi/playback_window.h"
#endif

/** \file
 * The plain functions of the MIDI library: songs named by handles (1, 2, ...)
 * from a song table, played through the playback window "Harborlark Midi",
 * whose system menu offers start/stop (201/202) and mute (203). Results are 1
 * for success and 0 for failure or an unknown handle.
 *
 * Units: positions and marks are ticks of the song (its division, MIDIGETDIVISION, ticks per
 * quarter note); times are milliseconds from the song's start. 0xFFFFFFFF as a right mark
 * means none.
 *
 * Threads: call every function on the thread that owns the message loop (the playback window
 * and the end of play run there). Play itself runs on the periodic timer's thread; MIDICLOSEALL
 * waits for a tick that is running. No function calls back.
 */
#pragma once

#include <stdint.h>

#include "midi/playback.h"  // SETAUTOREPEAT, SETTIMERVALUES, MIDIRESETSNAPSHOT, MIDIPANIC, the tick
#include "platform/types.h"

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Loads a Standard MIDI File (or RMID file) to be played. `source` is a file name, or a memory
 * image of `size` bytes when `memory` is nonzero (read during the call, not kept). The song is read in
 * load-for-play mode (load_mode.h): it is for playing, not editing. Returns the song's handle,
 * the lowest free one from 1; 0 when the platform reports no MIDI input device, the file does
 * not load (CMIDIFILE::LOADFILE), the table holds 65535 songs or memory runs out. */
HL_API uint16_t MIDIOPENFILE(const void *source, uint32_t size, int16_t memory);
/** Closes the song of `handle`, which may then be given to a later open. Returns 1; 0 while
 * any song plays or for an unknown handle. */
HL_API int16_t MIDICLOSE(uint16_t handle);
/** Stops play first (at once: no tick runs once it returns), then closes every song. Returns
 * 1. */
HL_API int16_t MIDICLOSEALL(void);
/** Plays the song of `handle` from `start` ticks (0xFFFFFFFF: from each track's first event),
 * with the controllers and programs before `start` sent first. Play ends at `right_mark`
 * ticks (0xFFFFFFFF: none) or at the end of the song. With `repeat` 1 it does not end there
 * but starts again at `left_mark` ticks, over and over until stopped (it ends when a repeat
 * would play nothing: no event at or after the left mark, or the left mark not before the
 * right); any other `repeat` plays once, and `left_mark` is then not used.
 *
 * A play makes the playback window when there is none (the first, or after the window was
 * closed), an icon owned by `parent`; `parent` is used only then. The window is the notify
 * window, which tracks start and stop in its menu. The window holds
 * one song: playing another handle closes the song it played before, whose handle becomes
 * unknown. Returns 1 when play started (or the song has nothing to play from `start`); 0 while
 * a song plays, while muted, for an unknown handle, when the window cannot be made, or when
 * CMIDIFILE::PLAYSONG refuses (too many tracks, an output or the timer does not open). */
HL_API int16_t MIDIPLAY(uint16_t handle, HWND parent, uint32_t start, uint32_t left_mark, uint32_t right_mark,
                        int16_t repeat);
/** Asks play to stop: the next timer tick ends it, and the notify window is told
 * NOTIFY_ENDED (WM_TIMER, wParam 1). Nothing while no song plays. */
HL_API void MIDISTOPPLAY(void);
/** As MIDISTOPPLAY, but the notify window is told NOTIFY_PAUSED (wParam 2). Play ends; the
 * host resumes it with MIDIPLAY from MIDIGETLASTPOS. */
HL_API void MIDIPAUSEPLAY(void);
/** 1 while any song plays, else 0. */
HL_API int16_t MIDIISPLAYING(void);
/** Sends every track of the song to output `device` (-1 the MIDI mapper), at once when it
 * plays, and writes the tracks' bank info. Returns 1, or 0 for an unknown handle. */
HL_API int16_t MIDISETOUTDEVICE(uint16_t handle, int16_t device);
/** Closes every MIDI output of the playback and destroys the playback window; `handle` is not
 * used. Stop play first: it does not end a play that runs. */
HL_API void MIDIDESTROYPLAYBACKWINDOW(uint16_t handle);
/** The playing song's position in ms, as of the last timer tick; after play, where it ended. */
HL_API uint32_t MIDIGETSONGPOINTER(void);
/** MIDIGETSONGPOINTER in the ticks of the song of `handle`; 0 for an unknown handle. */
HL_API uint32_t MIDIGETLASTPOS(uint16_t handle);
/** The song's division, ticks per quarter note; 0 for an unknown handle. */
HL_API uint16_t MIDIGETDIVISION(uint16_t handle);
/** The song's beats per bar (the time signature's upper number, CMIDIFILE::BEATSPERBAR, as the
 * name has always answered); 0 for an unknown handle. */
HL_API int16_t MIDIGETDENOM(uint16_t handle);
/** Moves the left mark, where a repeat starts again, to `ticks`, for the play in progress (the
 * next MIDIPLAY sets its own). Nothing for an unknown handle. */
HL_API void MIDISETLEFTMARK(uint16_t handle, uint32_t ticks);
/** Moves the right mark, where play ends or repeats, to `ticks` (0xFFFFFFFF: none), for the
 * play in progress (the next MIDIPLAY sets its own). Nothing for an unknown handle. */
HL_API void MIDISETRIGHTMARK(uint16_t handle, uint32_t ticks);
/** The time in ms of `ticks` in the song, by its tempo map; 0 for an unknown handle. */
HL_API uint32_t MIDITICKS2TIME(uint16_t handle, uint32_t ticks);
/** The ticks at `ms` milliseconds in the song, rounded down; 0 for an unknown handle. */
HL_API uint32_t MIDITIME2TICKS(uint16_t handle, uint32_t ms);
/** Sends the position notifications (WM_TIMER, wParam 0) and the end notification of the play
 * in progress to `window` instead of the playback window (the next MIDIPLAY notifies the
 * playback window again), every `notify_period` timer ticks from now on. Returns
 * `notify_period`. */
HL_API uint16_t MIDISETNOTIFYWINDOW(HWND window, uint16_t notify_period);
/** Copies the last note-on velocity of each of the 16 channels (0 after its note-off) into the
 * 16 bytes at `velocities`, for a level display; null does nothing. */
HL_API void MIDIREADSAMPLEDVELOCITYS(uint8_t *velocities);
/** The window procedure of the playback window's class ("HlMidiDLL"). The window stays an icon;
 * its system menu's commands start and stop the song it holds and toggle mute; WM_TIMER from
 * the engine switches "&Start Playing" and "&Stop Playing"; WM_CLOSE stops play, unmutes and
 * destroys the window. Messages for any other window go to DefWindowProc. */
HL_API LRESULT HLMIDIWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

#ifdef __cplusplus
}  // extern "C"
#endif

// C++: the playback window's names and commands, and closing one song.
#ifdef __cplusplus
#include "midi/playback_window.h"
#endif

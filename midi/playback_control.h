/** \file
 * The playback engine: one song at a time to the MIDI outputs, driven by the
 * periodic timer. The end of play is completed on the caller's thread by a
 * hidden end-of-play window, which closes the outputs and tells the notify
 * window (WM_TIMER, wParam 1, or 2 after a pause).
 *
 * Threads. The tick runs on the periodic timer's thread; everything else runs
 * on the song owner's thread (the one that dispatches its window messages).
 * The tick plays only while it holds the engine's lock (play_lock() in
 * playback_link.h) and skips its turn when the lock is taken. The engine's own
 * state is changed under that lock, and so is everything in a song that the
 * tick reads: every member that changes event lists or event fields, the tempo
 * map, the track list or a track's audible, channel, output or current volume
 * takes the lock (loading takes it throughout only for the song that plays).
 * An edit is therefore seen by the tick entirely or not at all, and no event
 * leaves its list, or is freed, while a cursor points at it. Fields written
 * directly, bypassing the members, are outside this contract.
 *
 * Lock order: the engine's lock, then the MIDI output's and the message
 * loop's locks (the tick sends and posts while holding it); nothing takes the
 * engine's lock while holding one of those. Stopping the timer from the owner
 * waits for a running tick, which never waits for the engine's lock.
 */
#pragma once

#include <cstdint>

#include "midi/playback.h"
#include "platform/types.h"

#include "common/api.h"

class CMIDIFILE;

namespace hl::midi {

/** Notifications to the notify window, as the word parameter of WM_TIMER (posted). */
enum : WPARAM {
    NOTIFY_POSITION = 0,  ///< every notify period of timer ticks while playing
    NOTIFY_ENDED = 1,     ///< play ended (at its end, a mark or a stop)
    NOTIFY_PAUSED = 2     ///< play ended by a pause request
};

/** Stop (`pause` false) and pause (true) requests: the tick ends play at its next run, and the
 * notify window is then told NOTIFY_ENDED or NOTIFY_PAUSED. Nothing while no song plays. */
HL_API void request_stop(bool pause);
/** Ends play at once, as the end-of-play window would (notification included):
 * once this returns no tick runs and the outputs are closed. Waits for a running tick. */
HL_API void end_play_now();
/** While muted, PLAYSONG refuses to start. Any thread. */
HL_API void set_play_muted(bool muted);
/** Sends the position notifications to `window` (0: none) every `period` timer ticks, from the
 * next tick on. */
HL_API void set_notify(HWND window, uint16_t period);
/** Resets, closes and empties every output of the slot table. */
HL_API void close_outputs();
/** Copies the last velocity per channel (0 after its note-off, all 0 at each PLAYSONG) into
 * `out`. */
HL_API void read_velocities(uint8_t out[16]);

}  // namespace hl::midi

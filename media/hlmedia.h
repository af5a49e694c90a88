/** \file
 * hlmedia: the recorder interface, the sound window and media render for host programs.
 *
 * Usable from C and C++. Every call runs on the thread that owns the message loop; none
 * blocks for long, and none calls back: playback and recording go on from timers and device
 * notifications that the message loop delivers on that thread.
 *
 * Recorder interface: a recording entry is named by the pair (window, id). The window
 * receives the entry's timers and stop messages, whose long parameter is the id.
 * Results are the sound engine's Status codes (common/status.h, STATUS_OK success).
 *
 * Sound window: plays one PCM WAV or LBR sound on its own, in a small window that
 * stays an icon (class "HlSoundDLL", caption "Harborlark Sound"), whose system menu offers
 * "&Start Playing" / "&Stop Playing" and "&Mute". Results are HLSOUND_*.
 *
 * Media render: results are HLMEDIA_*.
 */
#ifndef HARBORLARK_MEDIA_HLMEDIA_H
#define HARBORLARK_MEDIA_HLMEDIA_H

#include <stdint.h>

#include "common/records.h"
#include "common/api.h"
#include "common/status.h"
#include "engine/hlsound.h" /* PARAM_*, SOURCE_*, SAVE_* */

#ifdef __cplusplus
extern "C" {
#endif

/** Results of HLRECISBUSY. */
enum {
    HLREC_RECORDING = STATUS_RECORDING,  ///< the entry records (also while paused)
    HLREC_PLAYING = STATUS_PLAYING,      ///< the entry plays its recording or loaded file
    HLREC_IDLE = STATUS_IDLE             ///< neither
};

/** Makes the recording entry (window, id): an LBR recorder whose timers and stop messages go
 * to `window`, with `id` as their long parameter. Mode is 0 or 1; the entry always records
 * LBR. STATUS_OK; STATUS_ALREADY_EXISTS if the pair exists, STATUS_INVALID_PARAMETER_VALUE
 * for another mode, STATUS_NO_MEMORY when the recorder cannot be made. */
HL_API uint16_t HLRECCREATEPDB(uint16_t window, uint16_t id, uint16_t mode);
/** Stops any recording and deletes the entry's temporary file. Always STATUS_OK, also for an
 * unknown pair. */
HL_API uint16_t HLRECDESTROYPDB(uint16_t window, uint16_t id);
/** Sets a parameter of the entry's recorder, as VIRT_REC_SET_PARAM does (engine/hlsound.h
 * names each PARAM_* and what it takes); STATUS_NOT_FOUND if the pair is unknown. */
HL_API uint16_t HLRECSETPARAMETER(uint16_t window, uint16_t id, RecorderParameter *parameter);
/** Reads a parameter of the entry's recorder, as VIRT_REC_GET_PARAM does; STATUS_NOT_FOUND if
 * the pair is unknown. */
HL_API uint16_t HLRECGETPARAMETER(uint16_t window, uint16_t id, RecorderParameter *parameter);
/** on nonzero starts, 0 stops, as VIRT_REC_RECORD does; STATUS_NOT_FOUND if the pair is
 * unknown. */
HL_API uint16_t HLRECRECORD(uint16_t window, uint16_t id, uint16_t on);
/** on nonzero pauses the entry's recording, 0 resumes it, into the same file (VIRT_REC_PAUSE);
 * a paused entry is still HLREC_RECORDING. STATUS_IDLE when it is not recording. */
HL_API uint16_t HLRECPAUSE(uint16_t window, uint16_t id, uint16_t on);
/** on nonzero plays the entry's last recording or loaded file, 0 stops it, as VIRT_REC_PLAY
 * does; STATUS_NOT_FOUND if the pair is unknown. */
HL_API uint16_t HLRECPLAY(uint16_t window, uint16_t id, uint16_t on);
/** Attaches a WAV, LBR or MPEG file (kind SOURCE_FILE) for play, in place of the entry's last
 * recording, until the next recording; STATUS_NOT_FOUND for an unknown pair or no known type,
 * else VIRT_PLAY_LOAD's or VIRT_REC_LOAD's result. */
HL_API uint16_t HLRECLOAD(uint16_t window, uint16_t id, MediaLocator *source);
/** Saves the entry's last recording (kind SAVE_FILE or SAVE_MEMORY), as VIRT_REC_SAVE_AS does;
 * STATUS_NOT_FOUND if the pair is unknown. */
HL_API uint16_t HLRECSAVE(uint16_t window, uint16_t id, MediaLocator *target);
/** HLREC_RECORDING, HLREC_PLAYING or HLREC_IDLE; STATUS_NOT_FOUND if the pair is unknown. */
HL_API uint16_t HLRECISBUSY(uint16_t window, uint16_t id);

/** The sound window's record; opaque to callers. */
typedef struct SoundInfo SoundInfo;
struct WAVEHDR;

/** Load flags: what HLSOUNDLOAD's and HLMEDIALOAD's data is. */
enum {
    HLSOUND_FILE_NAME = 1,    ///< a file name of size bytes, NUL-terminated or not
    HLSOUND_MEMORY_IMAGE = 2  ///< a memory image of a whole file, size bytes
};

/** Results of the sound window. */
enum {
    HLSOUND_DONE = 0,      ///< done: loaded, playing, stopped, refilled
    HLSOUND_FAILED = 1,    ///< failed, or a null record
    HLSOUND_FINISHED = 3,  ///< the last buffer of a playback came back
    HLSOUND_BUSY = 4,      ///< a sound is playing
    HLSOUND_KEPT = 5       ///< a load failed and the sound loaded before stays
};

/** A new sound record with autoplay set, owned by parent; 0 when memory runs out. */
HL_API SoundInfo *HLSOUNDCREATEPDB(uint16_t parent);
/** Copies size bytes at data: a file name (HLSOUND_FILE_NAME, NUL-terminated or not) or a
 * memory image of a WAV or LBR file (HLSOUND_MEMORY_IMAGE); the WAV must be PCM. The file is
 * opened now and held until the next load or an abort. HLSOUND_DONE, HLSOUND_FAILED (also for
 * a null record), HLSOUND_BUSY while playing, HLSOUND_KEPT when the earlier sound
 * stays. */
HL_API uint16_t HLSOUNDLOAD(SoundInfo *info, const void *data, uint32_t size, uint32_t flags);
/** Plays the loaded sound from its start: HLSOUND_DONE playing, HLSOUND_FAILED (nothing
 * loaded, no window, timer or output device; nothing is left open), HLSOUND_BUSY already
 * playing. Creates the window on first use, owned by the record's parent. The playback goes
 * on from the window's 55 ms timer and the device's done messages, and ends by itself. */
HL_API uint16_t HLSOUNDRENDER(SoundInfo *info);
/** Shows the window as an icon without activating it (show nonzero) or hides it; nothing
 * before the window exists. */
HL_API void HLSOUNDSHOWWINDOW(SoundInfo *info, uint32_t show);
/** The autoplay flag, 0 or 1 (0 while the window's "&Mute" is checked); 1 for a null
 * record. */
HL_API int32_t HLSOUNDISAUTOPLAY(SoundInfo *info);
/** One header of a playback came back from the device: HLSOUND_DONE refilled or idle,
 * HLSOUND_FINISHED the last one (the device is closed), HLSOUND_FAILED for a header that is
 * no queued, finished header of a live playback, or a refill that failed. */
HL_API uint16_t HLSOUNDCONTINUE(struct WAVEHDR *header);
/** Ends a playback; the sound stays loaded. HLSOUND_DONE; HLSOUND_FAILED for a null record. */
HL_API uint16_t HLSOUNDSTOP(SoundInfo *info);
/** Ends a playback and unloads the sound. HLSOUND_DONE; HLSOUND_FAILED for a null record. */
HL_API uint16_t HLSOUNDABORT(SoundInfo *info);
/** Ends a playback, then frees the record and its window; the record must not be used
 * again. HLSOUND_DONE, also for a null record. */
HL_API uint16_t HLSOUNDDESTROYPDB(SoundInfo *info);
/** The window procedure of the class "HlSoundDLL": WM_CLOSE stops the sound and destroys the
 * window; the window stays an icon; its system menu's commands start and stop the sound and
 * toggle mute; WM_TIMER and the device's done message (WOM_DONE, the header in lparam) move
 * the playback on. Messages for a window that is no sound window go to DefWindowProc. */
HL_API intptr_t HLSOUNDWNDPROC(uint16_t window, uint16_t message, uint16_t wparam, intptr_t lparam);

/** Media render: a MIDI, PCM WAV or LBR file, whatever it is. MIDI plays through the
 * MIDI library's playback window (one song at a time for the process), a sound through
 * the sound window. What MediaInfo::kind holds: */
enum {
    MEDIA_NOTHING = 0,  ///< nothing loaded
    MEDIA_SOUND = 1,    ///< a sound, in the record's sound window
    MEDIA_MIDI = 2      ///< a MIDI song
};

/** Results of media render: HLMEDIALOAD to HLMEDIADESTROYPDB return HLMEDIA_DONE or
 * HLMEDIA_FAILED. */
enum {
    HLMEDIA_DONE = 0,   ///< done
    HLMEDIA_FAILED = 1  ///< failed, or a null record
};

/** A media render record; the caller reads it, the calls below change it. */
typedef struct MediaInfo {
    uint16_t kind;     ///< MEDIA_*
    uint16_t parent;   ///< owner of the sound window and of the MIDI playback
    uint16_t song;     ///< MIDI song handle, 0 if none
    SoundInfo *sound;  ///< made at the first load that is no MIDI file, 0 if none
} MediaInfo;

/** A new, empty record for windows owned by `parent`; 0 when memory runs out. */
HL_API MediaInfo *HLMEDIACREATEPDB(uint16_t parent);
/** Loads a MIDI file, or else a PCM WAV or LBR sound. flags: HLSOUND_FILE_NAME or
 * HLSOUND_MEMORY_IMAGE (see HLSOUNDLOAD for data and size). A MIDI file replaces (and closes)
 * the record's song; a sound that plays stays (result 0). A sound that fails to load leaves
 * the sound loaded before (HLMEDIA_FAILED), or when there was none frees the sound window
 * (kind MEDIA_NOTHING). */
HL_API uint16_t HLMEDIALOAD(MediaInfo *info, const void *data, uint32_t size, uint32_t flags);
/** Plays what the record holds from its start, once: a MIDI song through a fresh playback
 * window on the MIDI mapper, or the sound, whose window is then shown as an icon.
 * HLMEDIA_FAILED while any MIDI song plays, when nothing is loaded or the play does not
 * start. A muted sound window plays nothing and gives HLMEDIA_DONE. */
HL_API uint16_t HLMEDIARENDER(MediaInfo *info);
/** Stops MIDI play (whichever song) and unloads the sound; the song stays loaded.
 * HLMEDIA_FAILED for a null record. */
HL_API uint16_t HLMEDIAABORT(MediaInfo *info);
/** Ends MIDI play at once (whichever song), destroys the playback window, closes the record's
 * song, frees the sound window and the record; the record must not be used again.
 * HLMEDIA_DONE, also for a null record. */
HL_API uint16_t HLMEDIADESTROYPDB(MediaInfo *info);

/** \name Placeholders
 * The TRUESPEECH_ entry points are placeholders: each returns 0 (no decoder) and writes
 * nothing. Their arguments are not used. */
/** @{ */
/** Placeholder: returns 0. */
HL_API int32_t TRUESPEECH_VERSION(void);
/** Placeholder: returns 0 and writes nothing. */
HL_API int32_t TRUESPEECH_INIT(void *pcm_format, void *truespeech_format);
/** Placeholder: returns 0. */
HL_API int32_t TRUESPEECH_RESET(int32_t state);
/** Placeholder: returns 0. */
HL_API int32_t TRUESPEECH_TERM(int32_t state);
/** Placeholder: returns 0 and writes nothing. */
HL_API int32_t TRUESPEECH_DECOD(int32_t state, void *coded_block, void *output);
/** @} */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HARBORLARK_MEDIA_HLMEDIA_H */

/* hlmedia: the recorder interface, the sound window and media render for host programs.
 *
 * Usable from C and C++. Every call runs on the thread that owns the message loop.
 *
 * Recorder interface: a recording entry is named by the pair (window, id). The window
 * receives the entry's timers and stop messages, whose long parameter is the id.
 * Results are the sound engine's Status codes (common/status.h, STATUS_OK success).
 *
 * Sound window: plays one PCM WAV or LBR sound on its own, in a small window that
 * stays an icon. Results are HLSOUND_*.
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

/* Results of HLRECISBUSY. */
enum { HLREC_RECORDING = STATUS_RECORDING, HLREC_PLAYING = STATUS_PLAYING, HLREC_IDLE = STATUS_IDLE };

/* Mode is 0 or 1; the entry always records LBR. STATUS_ALREADY_EXISTS if the pair exists,
 * STATUS_INVALID_PARAMETER_VALUE for another mode, STATUS_NO_MEMORY when the recorder
 * cannot be made. */
HL_API uint16_t HLRECCREATEPDB(uint16_t window, uint16_t id, uint16_t mode);
/* Stops any recording and deletes the entry's temporary file. Always STATUS_OK. */
HL_API uint16_t HLRECDESTROYPDB(uint16_t window, uint16_t id);
HL_API uint16_t HLRECSETPARAMETER(uint16_t window, uint16_t id, RecorderParameter *parameter);
HL_API uint16_t HLRECGETPARAMETER(uint16_t window, uint16_t id, RecorderParameter *parameter);
/* on nonzero starts, 0 stops. */
HL_API uint16_t HLRECRECORD(uint16_t window, uint16_t id, uint16_t on);
/* on nonzero pauses the entry's recording, 0 resumes it, into the same file (VIRT_REC_PAUSE);
 * a paused entry is still HLREC_RECORDING. STATUS_IDLE when it is not recording. */
HL_API uint16_t HLRECPAUSE(uint16_t window, uint16_t id, uint16_t on);
HL_API uint16_t HLRECPLAY(uint16_t window, uint16_t id, uint16_t on);
/* Attaches a WAV, LBR or MPEG file (kind SOURCE_FILE) for play; STATUS_NOT_FOUND for no
 * known type. */
HL_API uint16_t HLRECLOAD(uint16_t window, uint16_t id, MediaLocator *source);
/* Saves the entry's last recording (kind SAVE_FILE or SAVE_MEMORY). */
HL_API uint16_t HLRECSAVE(uint16_t window, uint16_t id, MediaLocator *target);
/* HLREC_RECORDING, HLREC_PLAYING or HLREC_IDLE; STATUS_NOT_FOUND if the pair is unknown. */
HL_API uint16_t HLRECISBUSY(uint16_t window, uint16_t id);

/* The sound window's record; opaque to callers. */
typedef struct SoundInfo SoundInfo;
struct WAVEHDR;

/* Load flags. */
enum { HLSOUND_FILE_NAME = 1, HLSOUND_MEMORY_IMAGE = 2 };

/* Results of the sound window. */
enum {
    HLSOUND_DONE = 0,
    HLSOUND_FAILED = 1,
    HLSOUND_FINISHED = 3, /* the last buffer of a playback came back */
    HLSOUND_BUSY = 4,     /* a sound is playing */
    HLSOUND_KEPT = 5      /* a load failed and the sound loaded before stays */
};

/* A new sound record with autoplay set, owned by parent; 0 when memory runs out. */
HL_API SoundInfo *HLSOUNDCREATEPDB(uint16_t parent);
/* Copies size bytes at data: a file name (HLSOUND_FILE_NAME, NUL-terminated or not) or a
 * memory image of a WAV or LBR file (HLSOUND_MEMORY_IMAGE). HLSOUND_DONE, HLSOUND_FAILED,
 * HLSOUND_BUSY while playing, HLSOUND_KEPT when the earlier sound stays. */
HL_API uint16_t HLSOUNDLOAD(SoundInfo *info, const void *data, uint32_t size, uint32_t flags);
/* HLSOUND_DONE playing, HLSOUND_FAILED, HLSOUND_BUSY already playing. Creates the window
 * on first use. */
HL_API uint16_t HLSOUNDRENDER(SoundInfo *info);
/* Shows the window as an icon without activating it (show nonzero) or hides it. */
HL_API void HLSOUNDSHOWWINDOW(SoundInfo *info, uint32_t show);
/* The autoplay flag, 0 or 1; 1 for a null record. */
HL_API int32_t HLSOUNDISAUTOPLAY(SoundInfo *info);
/* One header of a playback came back: HLSOUND_DONE refilled or idle, HLSOUND_FINISHED the
 * last one, HLSOUND_FAILED. */
HL_API uint16_t HLSOUNDCONTINUE(struct WAVEHDR *header);
/* Ends a playback; the sound stays loaded. HLSOUND_DONE; HLSOUND_FAILED for a null record. */
HL_API uint16_t HLSOUNDSTOP(SoundInfo *info);
/* Ends a playback and unloads the sound. HLSOUND_DONE; HLSOUND_FAILED for a null record. */
HL_API uint16_t HLSOUNDABORT(SoundInfo *info);
/* Frees the record and its window. HLSOUND_DONE. */
HL_API uint16_t HLSOUNDDESTROYPDB(SoundInfo *info);
/* The window procedure of the class "HlSoundDLL". */
HL_API intptr_t HLSOUNDWNDPROC(uint16_t window, uint16_t message, uint16_t wparam, intptr_t lparam);

/* Media render: a MIDI, PCM WAV or LBR file, whatever it is. MIDI plays through the
 * MIDI library's playback window (one song at a time for the process), a sound through
 * the sound window. */
enum { MEDIA_NOTHING = 0, MEDIA_SOUND = 1, MEDIA_MIDI = 2 };

/* Results of media render. */
enum { HLMEDIA_DONE = 0, HLMEDIA_FAILED = 1 };

typedef struct MediaInfo {
    uint16_t kind;    /* MEDIA_* */
    uint16_t parent;  /* owner of the sound window and of the MIDI playback */
    uint16_t song;    /* MIDI song handle, 0 if none */
    SoundInfo *sound; /* made at the first load that is no MIDI file, 0 if none */
} MediaInfo;

/* 0 when memory runs out. */
HL_API MediaInfo *HLMEDIACREATEPDB(uint16_t parent);
/* HLMEDIALOAD to HLMEDIADESTROYPDB return HLMEDIA_DONE or HLMEDIA_FAILED. */
/* flags: HLSOUND_FILE_NAME or HLSOUND_MEMORY_IMAGE. A MIDI file replaces (and closes)
 * the record's song; a sound that plays stays (result 0). */
HL_API uint16_t HLMEDIALOAD(MediaInfo *info, const void *data, uint32_t size, uint32_t flags);
/* HLMEDIA_FAILED while any MIDI song plays. A muted sound window plays nothing and gives
 * HLMEDIA_DONE. */
HL_API uint16_t HLMEDIARENDER(MediaInfo *info);
/* Stops MIDI play (whichever song) and unloads the sound; the song stays loaded.
 * HLMEDIA_FAILED for a null record. */
HL_API uint16_t HLMEDIAABORT(MediaInfo *info);
HL_API uint16_t HLMEDIADESTROYPDB(MediaInfo *info);

/* The TRUESPEECH_ entry points are placeholders: each returns 0 (no decoder) and writes
 * nothing. */
HL_API int32_t TRUESPEECH_VERSION(void);
HL_API int32_t TRUESPEECH_INIT(void *pcm_format, void *truespeech_format);
HL_API int32_t TRUESPEECH_RESET(int32_t state);
HL_API int32_t TRUESPEECH_TERM(int32_t state);
HL_API int32_t TRUESPEECH_DECOD(int32_t state, void *coded_block, void *output);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HARBORLARK_MEDIA_HLMEDIA_H */

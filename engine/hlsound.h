/** \file
 * hlsound: recorders and players of WAV, LBR and MPEG sound, driven by 16-bit handles.
 * Every call runs on the thread that owns the message loop; results are Status codes
 * (common/status.h, STATUS_OK success). Usable from C and C++.
 *
 * Handles are never 0 (they are numbered from 0x1000) and are not reused until the counter
 * wraps. Each object polls its recording or playback on a 55 ms timer of its notify window,
 * on the owner thread; nothing blocks for long. An object whose notify message is set
 * (PARAM_NOTIFY_MESSAGE) posts it to its notify window when a recording or playback stops,
 * with NOTIFY_RECORDING_ENDED or NOTIFY_PLAYBACK_ENDED as the word parameter and the object's
 * user value as the long parameter.
 */
#ifndef HARBORLARK_ENGINE_HLSOUND_H
#define HARBORLARK_ENGINE_HLSOUND_H

#include <stdint.h>

#include "common/records.h"
#include "common/api.h"
#include "common/status.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Parameter types of RecorderParameter::type. A parameter that a recorder does not know
 * itself goes to the player it owns (the one that plays its last recording). */
enum {
    /** Pointer to SoundFormat. Recorders take only 16-bit mono 8000 Hz
     * (STATUS_INVALID_PARAMETER_VALUE otherwise); players report the loaded sound's. */
    PARAM_FORMAT = 0,
    /** Pointer to LbrCoding (LbrRecorder only): kbps 8, 9, 10, 12, 14 or 16 and a spread of 15,
     * 18, 21 or 31; other values give STATUS_FAILED. */
    PARAM_LBR_CODING = 1,
    /** 1..4 in the low 16 bits (LbrRecorder only, write only): 8, 9, 12 or 16 kbit/s with a
     * spread of 31. */
    PARAM_QUALITY = 2,
    PARAM_TIME_LIMIT = 3,        ///< milliseconds, signed; 0 records nothing, TIME_LIMIT_NONE no limit
    PARAM_NOTIFY_MESSAGE = 4,    ///< message posted at stop, 0 = none
    PARAM_PLAY_TIME = 256,       ///< milliseconds, read only
    PARAM_START_POSITION = 257,  ///< milliseconds, player write only; 0..PARAM_PLAY_TIME, once loaded
    PARAM_STATE = 512,           ///< the returned status is the state: 1 recording, 2 playing, 4 idle
    /** Read only, for level meters: the peak of the sound just recorded (the last full device
     * buffer) or being played (the 100 ms at the output's position), 0..32767 on the 16-bit
     * scale; 0 while idle. Kept apart from the numbers above, which stay as they are. */
    PARAM_LEVEL = 4096,
    /** Read only, recorders: why the last recording stopped on its own or the last save failed.
     * The pointer is a RecorderStopReason the caller owns, which the recorder fills in. The
     * statuses and notifications stay as they are; this only says more. Players answer it too:
     * STOP_REASON_DEVICE_LOST when the last playback ended because its device went away (with
     * the milliseconds it played in recorded_ms), else STOP_REASON_NONE. */
    PARAM_STOP_REASON = 4097,
    /** Recorders: the wave input device the next recording opens, a number below
     * waveInGetNumDevs() (platform/devices/wave.h names each through waveInGetDevCaps), or
     * WAVE_MAPPER (0xFFFF, the value of a new recorder): the first device that opens, as before.
     * Other numbers are refused. A chosen device that does not open fails the recording. */
    PARAM_INPUT_DEVICE = 4098,
    /** Recorders, read and write: 1 cleans up the voice of each take before it is encoded or
     * written (a high-pass filter, noise suppression and a peak limiter), and the level meter
     * (PARAM_LEVEL) then shows the cleaned sound; 0, the default, records the input as it
     * comes. Other values are refused. A change takes effect at the next take. The cleaned take
     * runs 10 ms behind the input: it starts with 10 ms of silence and keeps its length. */
    PARAM_VOICE_CLEANUP = 4099,
};

/** RecorderStopReason::reason. */
enum {
    STOP_REASON_NONE = 0,           ///< recording, stopped by the caller, or at its time limit
    STOP_REASON_WRITE_FAILED = 1,   ///< the recorder's own file could not be written
    STOP_REASON_SAVE_FAILED = 2,    ///< the last VIRT_REC_SAVE_AS to a file failed
    STOP_REASON_DEVICE_LOST = 3,    ///< the sound device went away
    STOP_REASON_INPUT_OVERRUN = 4,  ///< sound came faster than it could be taken, and was dropped
    STOP_REASON_FILE_FULL = 5,      ///< the file holds as much as its format allows
};

/** The value record of PARAM_STOP_REASON. After a failed write or save the recorder's own file
 * is kept when the recorder is destroyed (a later recording or a good save lets it go again),
 * so that what was recorded can be recovered. */
typedef struct RecorderStopReason {
    uint16_t reason;       ///< STOP_REASON_*
    uint16_t reserved;     ///< 0
    int32_t system_error;  ///< the system's error number of a failed write or save; 0 when none
    uint32_t recorded_ms;  ///< the sound the recorder's file holds
    /** The recorder's own file, in the recordings folder; valid until the next recording or the
     * recorder's end; NULL when it has none. */
    const char *file;
} RecorderStopReason;

/** PARAM_TIME_LIMIT without a limit: the recording runs until it is stopped, or until its file
 * cannot grow (a WAV file ends at its 4 GB RIFF limit). Other negative limits are refused. */
enum { TIME_LIMIT_NONE = -1 };

/** Recorder kinds of VIRT_WAV_REC_NEW. */
enum {
    RECORDER_WAV = 0,  ///< records 16-bit PCM into a WAV file
    RECORDER_LBR = 1   ///< records into an LBR file through the LBR encoder
};

/** Locator kinds (MediaLocator::kind): a source is a file name or a memory image; a save target
 * a file name or a memory block handed to the caller. */
enum {
    SOURCE_FILE = 0,    ///< data: a NUL-terminated file name
    SOURCE_MEMORY = 1,  ///< data: a memory image of size bytes (CREATE_PLAYER only)
    SAVE_FILE = 1,      ///< data: a NUL-terminated file name; size receives the bytes written
    SAVE_MEMORY = 2,    ///< data and size receive a global memory block and its size
};

/** Word parameter of the stop notification. */
enum {
    NOTIFY_RECORDING_ENDED = 1,  ///< a recording stopped (asked, at its limit, or on a failure)
    NOTIFY_PLAYBACK_ENDED = 256  ///< a playback stopped (asked, at its end, or on a failure)
};

/** The value record of PARAM_FORMAT. */
typedef struct SoundFormat {
    uint16_t bits_per_sample;  ///< 8 or 16
    uint16_t channels;         ///< 1 mono, 2 stereo
    uint32_t samples_per_sec;  ///< samples per second per channel
} SoundFormat;

/** The value record of PARAM_LBR_CODING. */
typedef struct LbrCoding {
    uint16_t kbps;       ///< bit rate in kbit/s
    uint16_t sf_spread;  ///< scale-factor spread
} LbrCoding;

/** A recorder of `kind` (RECORDER_WAV or RECORDER_LBR) whose notifications and polling timer
 * go to `notify_window` (0: none), with `user_value` as the notifications' long parameter.
 * Returns its handle; 0 for an unknown kind, when the table is full or memory runs out. */
HL_API uint16_t VIRT_WAV_REC_NEW(uint16_t notify_window, uint16_t user_value, uint16_t kind);
/** Runs the object's destructor: a recorder ends any recording and deletes its temporary file
 * and owned player; a player (one never attached to a recorder) stops. 0 is ignored, and so is
 * the handle of a player that a recorder owns. */
HL_API void VIRT_WAV_REC_DELETE(uint16_t recorder);
/** Starts (`on` nonzero) or stops playing. `recorder` may be a recorder, which plays its last
 * recording (or the player VIRT_REC_LOAD gave it), or a player. Returns STATUS_OK, also when it
 * already plays or is already stopped; STATUS_RECORDING while the recorder records;
 * STATUS_NOTHING_TO_PLAY when there is no recording or nothing is loaded; STATUS_NO_OBJECT for
 * an unknown handle; or the failure that stopped the start (STATUS_OPEN_INPUT_FAILED,
 * STATUS_SOUND_CARD_FAILED, STATUS_NO_MEMORY, STATUS_NO_TIMER, ...), with nothing left open.
 * A playback with nothing to play from its start position ends at once, with its notification.
 * Playback goes on from the polling timer; the notification is posted when it ends. */
HL_API uint16_t VIRT_REC_PLAY(uint16_t recorder, uint16_t on);
/** Starts (`on` nonzero) or ends a recording: a new take in the recorder's own file. Starting
 * returns STATUS_OK, or STATUS_RECORDING when it records already; or, with nothing left open,
 * STATUS_OPEN_OUTPUT_FAILED, STATUS_SOUND_CARD_FAILED, STATUS_NO_MEMORY, STATUS_NO_TIMER or the
 * encoder's failure. Ending writes what the device recorded, closes the file, makes the player
 * of the new take and posts the notification. It returns STATUS_OK, or the write failure of
 * the last recording (also of one that stopped on its own), which it reports once.
 * STATUS_NO_OBJECT for an unknown handle or a player. */
HL_API uint16_t VIRT_REC_RECORD(uint16_t recorder, uint16_t on);
/** Pauses (on != 0) or resumes a recording into the same file and the same encoder stream. A
 * paused recorder is still recording: its state is 1 and it refuses what a recording refuses;
 * VIRT_REC_RECORD(recorder, 0) ends it. Paused time does not count toward the time limit, and
 * the file stays recoverable while paused. At the joint an LBR recording loses less than one
 * frame. 0, also when the recording already is as asked; STATUS_IDLE when the recorder is not
 * recording; on a resume whose device went away the recording ends (STOP_REASON_DEVICE_LOST)
 * and STATUS_SOUND_CARD_FAILED is returned. */
HL_API uint16_t VIRT_REC_PAUSE(uint16_t recorder, uint16_t on);
/** Reads a parameter (PARAM_*) of a recorder or player into `parameter`'s value, or into the
 * record its pointer names. Returns STATUS_OK (for PARAM_STATE the state instead),
 * STATUS_INVALID_PARAMETER_TYPE for a type the object does not answer, or STATUS_NO_OBJECT for
 * an unknown handle or a null `parameter`. */
HL_API uint16_t VIRT_REC_GET_PARAM(uint16_t handle, RecorderParameter *parameter);
/** Sets a parameter (PARAM_*) of a recorder or player from `parameter`. Returns STATUS_OK, the
 * refusal the parameter's description names, STATUS_INVALID_PARAMETER_TYPE for a type a
 * recorder does not take, or STATUS_NO_OBJECT for an unknown handle or a null `parameter`. A
 * player takes PARAM_NOTIFY_MESSAGE and PARAM_START_POSITION (STATUS_FAILED before a load) and
 * ignores the other types. */
HL_API uint16_t VIRT_REC_SET_PARAM(uint16_t handle, RecorderParameter *parameter);
/** Copies the last recording to a file (kind SAVE_FILE: `target->data` is the name; the file is
 * replaced only once the copy is complete; `target->size` receives the bytes written) or a
 * global memory block (kind SAVE_MEMORY: `target->data` and `target->size` receive the block
 * and its size; the caller frees it with GlobalFree). `target->file_type` receives the FILE_*
 * type. Returns STATUS_OK; STATUS_NOTHING_TO_SAVE before any recording; STATUS_RECORDING while
 * recording; STATUS_INVALID_PARAMETER_VALUE for a null target; STATUS_INVALID_PARAMETER_TYPE
 * for another kind; STATUS_NO_OBJECT for an unknown handle; or the copy's failure (a failed
 * save to a file is also told by PARAM_STOP_REASON). */
HL_API uint16_t VIRT_REC_SAVE_AS(uint16_t recorder, MediaLocator *target);
/** The recorder takes ownership of the player (made by CREATE_PLAYER), which then plays through
 * VIRT_REC_PLAY and goes with the recorder; the player it owned before is destroyed, and its
 * next recording replaces this one. The player takes the recorder's notify message. Returns
 * STATUS_OK; STATUS_RECORDING while recording; STATUS_INVALID_PARAMETER_VALUE for 0, no
 * player, or a player another recorder owns; STATUS_NO_OBJECT for an unknown recorder. */
HL_API uint16_t VIRT_REC_LOAD(uint16_t recorder, uint16_t player);
/** Returns a player of the type the source holds (a WAV, LBR or MPEG file named by a
 * SOURCE_FILE locator, or a memory image of one), not yet loaded: VIRT_PLAY_LOAD loads it.
 * Notifications and its polling timer go to `notify_window` with `user_value`. 0 for a null
 * source, one that does not open or of no known type, or when memory runs out. */
HL_API uint16_t CREATE_PLAYER(uint16_t notify_window, uint16_t user_value, MediaLocator *source);
/** Loads the file of a SOURCE_FILE locator into the player, stopping a playback first; the
 * start position goes back to 0 and `source->file_type` receives the FILE_* type. Returns
 * STATUS_OK; STATUS_INVALID_PARAMETER_VALUE for another kind or a null name;
 * STATUS_OPEN_INPUT_FAILED; the header's failure for a file not of the player's type or
 * damaged; STATUS_NO_OBJECT for an unknown handle, a recorder or a null source. */
HL_API uint16_t VIRT_PLAY_LOAD(uint16_t player, MediaLocator *source);

/** \name Polling timer procedures
 * The procedures of the 55 ms polling timers (SetTimer on the notify window; the timer id is
 * the object's handle), run by the message loop on the owner thread: each moves the
 * recording's or playback's buffers of the object the window and id name, and does nothing
 * for any other. Hosts do not call them. */
/** @{ */
/** The recorders' polling procedure; `message` and `time` are not used. */
HL_API void RECORDER_CALLBACK_PROC(uint16_t window, uint16_t message, uint16_t timer_id, uint32_t time);
/** The players' polling procedure; `message` and `time` are not used. */
HL_API void PLAYER_CALLBACK_PROC(uint16_t window, uint16_t message, uint16_t timer_id, uint32_t time);
/** @} */

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // HARBORLARK_ENGINE_HLSOUND_H

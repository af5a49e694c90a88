/* hlsound: recorders and players of WAV, LBR and MPEG sound, driven by 16-bit handles.
 * Every call runs on the thread that owns the message loop; results are Status codes.
 * Usable from C and C++. */
#ifndef HARBORLARK_ENGINE_HLSOUND_H
#define HARBORLARK_ENGINE_HLSOUND_H

#include <stdint.h>

#include "common/records.h"
#include "common/api.h"
#include "common/status.h"

#ifdef __cplusplus
extern "C" {
#endif

// Parameter types of RecorderParameter::type.
enum {
    PARAM_FORMAT = 0,            // pointer to SoundFormat
    PARAM_LBR_CODING = 1,        // pointer to LbrCoding (LbrRecorder only)
    PARAM_QUALITY = 2,           // 1..4 in the low 16 bits (LbrRecorder only, write only)
    PARAM_TIME_LIMIT = 3,        // milliseconds, signed; 0 records nothing, TIME_LIMIT_NONE no limit
    PARAM_NOTIFY_MESSAGE = 4,    // message posted at stop, 0 = none
    PARAM_PLAY_TIME = 256,       // milliseconds, read only
    PARAM_START_POSITION = 257,  // milliseconds, player write only
    PARAM_STATE = 512,           // the returned status is the state: 1 recording, 2 playing, 4 idle
    // Read only, for level meters: the peak of the sound just recorded (the last full device
    // buffer) or being played (the 100 ms at the output's position), 0..32767 on the 16-bit
    // scale; 0 while idle. Kept apart from the numbers above, which stay as they are.
    PARAM_LEVEL = 4096,
    // Read only, recorders: why the last recording stopped on its own or the last save failed.
    // The pointer is a RecorderStopReason the caller owns, which the recorder fills in. The
    // statuses and notifications stay as they are; this only says more. Players answer it too:
    // STOP_REASON_DEVICE_LOST when the last playback ended because its device went away (with
    // the milliseconds it played in recorded_ms), else STOP_REASON_NONE.
    PARAM_STOP_REASON = 4097,
    // Recorders: the wave input device the next recording opens, a number below
    // waveInGetNumDevs() (platform/devices/wave.h names each through waveInGetDevCaps), or
    // WAVE_MAPPER (0xFFFF, the value of a new recorder): the first device that opens, as before.
    // Other numbers are refused. A chosen device that does not open fails the recording.
    PARAM_INPUT_DEVICE = 4098,
    // Recorders, read and write: 1 cleans up the voice of each take before it is encoded or
    // written (a high-pass filter, noise suppression and a peak limiter), and the level
    // meter (PARAM_LEVEL) then shows the cleaned sound; 0, the default, records the input as it
    // comes. Other values are refused. A change takes effect at the next take. The cleaned take
    // runs 10 ms behind the input: it starts with 10 ms of silence and keeps its length.
    PARAM_VOICE_CLEANUP = 4099,
};

// RecorderStopReason::reason.
enum {
    STOP_REASON_NONE = 0,           // recording, stopped by the caller, or at its time limit
    STOP_REASON_WRITE_FAILED = 1,   // the recorder's own file could not be written
    STOP_REASON_SAVE_FAILED = 2,    // the last VIRT_REC_SAVE_AS to a file failed
    STOP_REASON_DEVICE_LOST = 3,    // the sound device went away
    STOP_REASON_INPUT_OVERRUN = 4,  // sound came faster than it could be taken, and was dropped
    STOP_REASON_FILE_FULL = 5,      // the file holds as much as its format allows
};

// The value record of PARAM_STOP_REASON. After a failed write or save the recorder's own file
// is kept when the recorder is destroyed (a later recording or a good save lets it go again),
// so that what was recorded can be recovered.
typedef struct RecorderStopReason {
    uint16_t reason;       // STOP_REASON_*
    uint16_t reserved;     // 0
    int32_t system_error;  // the system's error number of a failed write or save; 0 when none
    uint32_t recorded_ms;  // the sound the recorder's file holds
    // The recorder's own file, in the recordings folder; valid until the next recording or the
    // recorder's end; NULL when it has none.
    const char *file;
} RecorderStopReason;

// PARAM_TIME_LIMIT without a limit: the recording runs until it is stopped, or until its file
// cannot grow (a WAV file ends at its 4 GB RIFF limit). Other negative limits are refused.
enum { TIME_LIMIT_NONE = -1 };

// Recorder kinds of VIRT_WAV_REC_NEW.
enum { RECORDER_WAV = 0, RECORDER_LBR = 1 };

// Locator kinds: a source is a file name or a memory image; a save target a file name or
// a memory block handed to the caller.
enum {
    SOURCE_FILE = 0,
    SOURCE_MEMORY = 1,
    SAVE_FILE = 1,
    SAVE_MEMORY = 2,
};

// Word parameter of the stop notification.
enum { NOTIFY_RECORDING_ENDED = 1, NOTIFY_PLAYBACK_ENDED = 256 };

// The value record of PARAM_FORMAT.
typedef struct SoundFormat {
    uint16_t bits_per_sample;
    uint16_t channels;
    uint32_t samples_per_sec;
} SoundFormat;

// The value record of PARAM_LBR_CODING.
typedef struct LbrCoding {
    uint16_t kbps;
    uint16_t sf_spread;
} LbrCoding;

// Returns a recorder handle, 0 for an unknown kind or when memory runs out.
HL_API uint16_t VIRT_WAV_REC_NEW(uint16_t notify_window, uint16_t user_value, uint16_t kind);
// Runs the object's destructor: a recorder ends any recording and deletes its temporary file
// and owned player; a player (one never attached to a recorder) stops. 0 is ignored.
HL_API void VIRT_WAV_REC_DELETE(uint16_t recorder);
HL_API uint16_t VIRT_REC_PLAY(uint16_t recorder, uint16_t on);
HL_API uint16_t VIRT_REC_RECORD(uint16_t recorder, uint16_t on);
// Pauses (on != 0) or resumes a recording into the same file and the same encoder stream. A
// paused recorder is still recording: its state is 1 and it refuses what a recording refuses;
// VIRT_REC_RECORD(recorder, 0) ends it. Paused time does not count toward the time limit, and
// the file stays recoverable while paused. At the joint an LBR recording loses less than one
// frame. 0, also when the recording already is as asked; STATUS_IDLE when the recorder is not
// recording; on a resume whose device went away the recording ends (STOP_REASON_DEVICE_LOST)
// and STATUS_SOUND_CARD_FAILED is returned.
HL_API uint16_t VIRT_REC_PAUSE(uint16_t recorder, uint16_t on);
// Dispatch to the recorder's or player's own parameter table.
HL_API uint16_t VIRT_REC_GET_PARAM(uint16_t handle, RecorderParameter *parameter);
HL_API uint16_t VIRT_REC_SET_PARAM(uint16_t handle, RecorderParameter *parameter);
// Copies the last recording to a file (kind 1) or a global memory block (kind 2, the caller
// frees it with GlobalFree).
HL_API uint16_t VIRT_REC_SAVE_AS(uint16_t recorder, MediaLocator *target);
// The recorder takes ownership of the player.
HL_API uint16_t VIRT_REC_LOAD(uint16_t recorder, uint16_t player);
// Returns a player of the type the source holds (not yet loaded), or 0.
HL_API uint16_t CREATE_PLAYER(uint16_t notify_window, uint16_t user_value, MediaLocator *source);
HL_API uint16_t VIRT_PLAY_LOAD(uint16_t player, MediaLocator *source);

// Timer procedures of the 55 ms polling timers; the timer id is the object's handle.
HL_API void RECORDER_CALLBACK_PROC(uint16_t window, uint16_t message, uint16_t timer_id, uint32_t time);
HL_API void PLAYER_CALLBACK_PROC(uint16_t window, uint16_t message, uint16_t timer_id, uint32_t time);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // HARBORLARK_ENGINE_HLSOUND_H

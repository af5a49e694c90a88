// Records and C exports shared by both decoder libraries, qsadlbr (LBR) and
// qsadmpg (MPEG audio Layer II). Both export the same C names; a process that
// holds both reaches each library's own functions through the namespaced
// entries of qsadlbr.h and qsadmpg.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/records.h"
#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The fields of an MPEG audio frame header (layer 3 = Layer I, 2 = Layer II,
// 1 = Layer III; mode 3 = single channel), plus a valid mark: 0x0FFF after
// GETHEADINFO succeeds.
typedef struct FrameHeaderInfo {
    int16_t valid;
    int16_t id;
    int16_t layer;
    int16_t protection;
    int16_t bitrate_index;
    int16_t sampling_index;
    int16_t padding;
    int16_t private_bit;
    int16_t mode;
    int16_t mode_extension;
    int16_t copyright;
    int16_t original;
    int16_t emphasis;
} FrameHeaderInfo;

// What the output device probe found.
typedef struct SoundCaps {
    int16_t channels;
    uint16_t max_stereo_rate;
    uint16_t max_mono_rate;
    int16_t bits_per_sample;
} SoundCaps;

// Failures of PREPSYNCSOUND.
HL_ENUM(int16_t){
    DECODE_HEADER_NOT_RECOGNISED = -6,
    DECODE_SETUP_FAILED = -7,
};

// Prepares the stream whose first `length` bytes are at `header`, fills
// `format` with the PCM output format and returns the PCM bytes of one frame
// (negative on failure). qsadlbr may rewrite the first 16 bytes of `header`.
int16_t PREPSYNCSOUND(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings);

// Decodes one whole frame into `output` (room for 768 bytes for LBR, 4608 for
// MPEG). `*report`: bytes written in the high 16 bits, frame bytes consumed in
// the low 16 bits, 0 when the frame cannot be decoded. Returns 1 when the low
// half is nonzero.
int16_t DECODEANAUDIOFRAME(int32_t *report, const uint8_t *frame, void *output);

// Fills `info` from the four MPEG header bytes at `data`; 1 when they begin
// with a sync, else 0 with `info` cleared.
int16_t GETHEADINFO(FrameHeaderInfo *info, const uint8_t *data);

// Installs the settings of the self-contained player.
void SETDECODE(DecodeSettings settings);

// Fills `caps` from the device probe and returns the bits per sample.
int16_t GETSOUNDCAPS(SoundCaps *caps);

// Reads the "Decode" settings from the settings file `path`; missing or
// out-of-range values become the defaults, which are written back.
void GETDECODEINISETTINGS(const char *path, DecodeSettings *settings);

// Library exit; nothing to do. Returns 1.
int16_t WEP(int16_t exit_type);

// The self-contained player. One per library for the whole process.

// The 64 KB block a caller fills for a playback from memory.
typedef struct BitstreamControl {
    uint8_t *block;
    uint8_t *base;  // where a playback from memory counts its offset from
    uint8_t *read;  // where the playback reads now
} BitstreamControl;

// Failures of LOADSYNCSOUND and the player's calls.
HL_ENUM(int32_t){
    SYNC_PLAYBACK_ACTIVE = -1, SYNC_NO_MEMORY = -2,       SYNC_EMPTY_SOURCE = -3,
    SYNC_CANNOT_OPEN = -4,     SYNC_NO_BIT_RATE = -5,     SYNC_NOT_PREPARED = -7,
    SYNC_NO_FRAME = -8,        SYNC_NOTHING_DECODED = -9, SYNC_DEVICE_FAILED = -10,
};

// duration_ms 0 asks for the duration of file `name`: *first receives the
// address of the duration in ms, *second that of a 0. Otherwise loads a
// playback of file `name` (or, when it starts with '>', of the INITBSBUFFER
// block from `offset`) from start_ms of a stream lasting duration_ms: *first
// receives the address of the playback's duration, *second that of its start
// time. Returns the stream bytes decoded ahead, 0 when a playback is already
// loaded, or a negative SYNC_ code.
int32_t LOADSYNCSOUND(const char *name, int32_t start_ms, int32_t duration_ms, int32_t **first, int32_t **second,
                      uint16_t offset, int16_t unused);
// Starts the loaded playback: 0, or SYNC_DEVICE_FAILED.
int16_t PLAYSYNCSOUND(void);
// Refills and requeues the buffers the device has played: the stream bytes
// consumed, 0 when nothing was done, SYNC_DEVICE_FAILED.
int32_t DOSOUNDSTUFF(void);
// Ends the playback and frees what it held. Returns 0.
int16_t STOPPLAY(void);
// Milliseconds since the start time: PLAYSYNCSOUND's, else the load's; after
// STOPPLAY, which clears it, since the platform started.
int32_t GETAUDIOTIME(void);
// Always 1.
int16_t STARVEDWAVEBUFFERS(void);
// The control block of the zero-filled 64 KB block, allocated on the first
// call; null when memory runs out.
BitstreamControl *INITBSBUFFER(void);
// Frees the block (ending a playback from it): 1, or 0 when there was none.
int16_t FREEBSBUFFER(void);
// Level 0..15 (below 0 gives 0, above 14 gives 15; -1 changes nothing) on the
// probed device. Returns 1 while the device takes a volume, else 0.
int16_t SETVOLUME(int16_t level);
// The device's volume back to what it was when the library started.
void RESETVOLUME(void);
// Runs the settings dialog "DIALOG_1" through the host's presenter: 1 after
// OK (the settings are installed and written), 0 after Cancel or closing.
int16_t CONFIGSOUND(HWND owner);
// The procedure of the open settings dialog: WM_INITDIALOG, WM_COMMAND with
// a button's id, IDOK or IDCANCEL in wparam, and WM_CLOSE.
BOOL HICONFIGSOUNDDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Decodes the MPEG audio file at `input` into a WAV file at `output`: 1, or
// 0 after an "MPEG Audio Error" message box.
int16_t DECODEFILETOFILE(HFILE input, HFILE output, DecodeSettings settings);

// Presentation by a C host. A message box of the library ("MPEG Audio
// Error") goes to `hook`, which returns the button chosen; null gives them
// back to the platform's message boxes.
typedef int (*DecoderMessageBoxHook)(void *context, HWND owner, const char *text, const char *caption, UINT type);
void SETMESSAGEBOXHOOK(DecoderMessageBoxHook hook, void *context);

// A radio button of the open settings dialog, by group: 0 reduction, 1
// precision, 2 mode.
typedef struct DecoderDialogButton {
    int16_t id;
    int16_t group;
    int16_t checked;
    int16_t enabled;
    const char *text;
} DecoderDialogButton;
// CONFIGSOUND calls `hook` with the dialog's caption; it presents the dialog
// until SETTINGSDIALOGENDED says so or the user closes it (WM_CLOSE), reading
// the buttons with GETSETTINGSDIALOGBUTTONS and pressing them through
// HICONFIGSOUNDDLG (WM_COMMAND). Null: CONFIGSOUND closes the dialog at once.
typedef void (*DecoderSettingsDialogHook)(void *context, HWND owner, const char *caption);
void SETSETTINGSDIALOGHOOK(DecoderSettingsDialogHook hook, void *context);
// Fills up to `room` buttons of the open dialog; the number it has, 0 when
// none is open.
int16_t GETSETTINGSDIALOGBUTTONS(DecoderDialogButton *buttons, int16_t room);
// 1 once the open dialog has ended (OK or Cancel), else 0.
int16_t SETTINGSDIALOGENDED(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
static_assert(sizeof(FrameHeaderInfo) == 26);
static_assert(offsetof(FrameHeaderInfo, emphasis) == 24);
static_assert(sizeof(SoundCaps) == 8);
static_assert(sizeof(BitstreamControl) == 3 * sizeof(void *));
#endif

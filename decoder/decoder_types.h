/** \file
 * Records and C exports shared by both decoder libraries, qsadlbr (LBR) and
 * qsadmpg (MPEG audio Layer II). Both export the same C names; a process that
 * holds both reaches each library's own functions through the namespaced
 * entries of qsadlbr.h and qsadmpg.h (decoder_front.h, which says more of each). */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common/records.h"
#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/// The fields of an MPEG audio frame header (layer 3 = Layer I, 2 = Layer II,
/// 1 = Layer III; mode 3 = single channel), plus a valid mark: 0x0FFF after
/// GETHEADINFO succeeds. Each field holds the header's bits as they stand.
typedef struct FrameHeaderInfo {
    int16_t valid;           ///< 0x0FFF after GETHEADINFO found a sync, else 0
    int16_t id;              ///< 1 MPEG-1, 0 MPEG-2 lower sampling rates
    int16_t layer;           ///< 3 Layer I, 2 Layer II, 1 Layer III
    int16_t protection;      ///< 0 when a CRC follows the header
    int16_t bitrate_index;   ///< 0 free format .. 14; 15 forbidden
    int16_t sampling_index;  ///< 0..2 (44100, 48000, 32000 Hz for MPEG-1); 3 reserved
    int16_t padding;         ///< 1 when the frame carries one padding slot
    int16_t private_bit;     ///< the private bit
    int16_t mode;            ///< 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    int16_t mode_extension;  ///< the joint-stereo bound
    int16_t copyright;       ///< the copyright bit
    int16_t original;        ///< 1 original, 0 copy
    int16_t emphasis;        ///< 0 none, 1 50/15 us, 3 CCITT J.17
} FrameHeaderInfo;

/// What the output device probe found; it runs once, at the first call that
/// needs it.
typedef struct SoundCaps {
    int16_t channels;          ///< the channels of the last output device read (1 without one)
    uint16_t max_stereo_rate;  ///< the highest stereo rate it takes: 11025 (also without a device), 22050 or 44100 Hz
    uint16_t max_mono_rate;    ///< the highest mono rate it takes: 11025, 22050 or 44100 Hz
    int16_t bits_per_sample;   ///< 16 or 8 (8 without a device)
} SoundCaps;

/// Failures of PREPSYNCSOUND.
HL_ENUM(int16_t){
    DECODE_HEADER_NOT_RECOGNISED = -6,  ///< the bytes are no stream of the library's kind
    DECODE_SETUP_FAILED = -7,           ///< the stream cannot be decoded as it stands
};

/// Prepares the stream whose first `length` bytes are at `header`, fills
/// `format` with the PCM output format and returns the PCM bytes of one frame
/// (negative on failure). qsadlbr may rewrite the first 16 bytes of `header`.
int16_t PREPSYNCSOUND(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings);

/// Decodes one whole frame into `output` (room for 768 bytes for LBR, 4608 for
/// MPEG). `*report`: bytes written in the high 16 bits, frame bytes consumed in
/// the low 16 bits, 0 when the frame cannot be decoded. Returns 1 when the low
/// half is nonzero.
int16_t DECODEANAUDIOFRAME(int32_t *report, const uint8_t *frame, void *output);

/// Fills `info` from the four MPEG header bytes at `data`; 1 when they begin
/// with a sync, else 0 with `info` cleared.
int16_t GETHEADINFO(FrameHeaderInfo *info, const uint8_t *data);

/// Installs the settings of the self-contained player.
void SETDECODE(DecodeSettings settings);

/// Fills `caps` from the device probe and returns the bits per sample.
int16_t GETSOUNDCAPS(SoundCaps *caps);

/// Reads the "Decode" settings from the settings file `path`; missing or
/// out-of-range values become the defaults, which are written back.
void GETDECODEINISETTINGS(const char *path, DecodeSettings *settings);

/// Library exit; nothing to do. Returns 1.
int16_t WEP(int16_t exit_type);

// The self-contained player. One per library for the whole process.

/// The 64 KB block a caller fills for a playback from memory.
typedef struct BitstreamControl {
    uint8_t *block;  ///< the block's first byte
    uint8_t *base;   ///< where a playback from memory counts its offset from
    uint8_t *read;   ///< where the playback reads now
} BitstreamControl;

/// Failures of LOADSYNCSOUND and the player's calls.
HL_ENUM(int32_t){
    SYNC_PLAYBACK_ACTIVE = -1,  ///< a playback is loaded (a duration query)
    SYNC_NO_MEMORY = -2,        ///< memory ran out
    SYNC_EMPTY_SOURCE = -3,     ///< an empty file, or no INITBSBUFFER block for a playback from memory
    SYNC_CANNOT_OPEN = -4,      ///< the file does not open or seek
    SYNC_NO_BIT_RATE = -5,      ///< a duration query found no bit rate in the file
    SYNC_NOT_PREPARED = -7,     ///< the stream would not prepare, or a later start has no earlier one
    SYNC_NO_FRAME = -8,         ///< no frame of the stream was found
    SYNC_NOTHING_DECODED = -9,  ///< no frame decoded ahead
    SYNC_DEVICE_FAILED = -10,   ///< the output device failed, or nothing is loaded
};

/// duration_ms 0 asks for the duration of file `name`: *first receives the
/// address of the duration in ms, *second that of a 0. Otherwise loads a
/// playback of file `name` (or, when it starts with '>', of the INITBSBUFFER
/// block from `offset`) from start_ms of a stream lasting duration_ms: *first
/// receives the address of the playback's duration, *second that of its start
/// time. Returns the stream bytes decoded ahead, 0 when a playback is already
/// loaded, or a negative SYNC_ code.
int32_t LOADSYNCSOUND(const char *name, int32_t start_ms, int32_t duration_ms, int32_t **first, int32_t **second,
                      uint16_t offset, int16_t unused);
/// Starts the loaded playback: 0, or SYNC_DEVICE_FAILED.
int16_t PLAYSYNCSOUND(void);
/// Refills and requeues the buffers the device has played: the stream bytes
/// consumed, 0 when nothing was done, SYNC_DEVICE_FAILED.
int32_t DOSOUNDSTUFF(void);
/// Ends the playback and frees what it held. Returns 0.
int16_t STOPPLAY(void);
/// Milliseconds since the start time: PLAYSYNCSOUND's, else the load's; after
/// STOPPLAY, which clears it, since the platform started.
int32_t GETAUDIOTIME(void);
/// Always 1.
int16_t STARVEDWAVEBUFFERS(void);
/// The control block of the zero-filled 64 KB block, allocated on the first
/// call; null when memory runs out.
BitstreamControl *INITBSBUFFER(void);
/// Frees the block (ending a playback from it): 1, or 0 when there was none.
int16_t FREEBSBUFFER(void);
/// Level 0..15 (below 0 gives 0, above 14 gives 15; -1 changes nothing) on the
/// probed device. Returns 1 while the device takes a volume, else 0.
int16_t SETVOLUME(int16_t level);
/// The device's volume back to the one the probe saved: what it was when the
/// library first needed the device.
void RESETVOLUME(void);
/// Runs the settings dialog "DIALOG_1" through the host's presenter: 1 after
/// OK (the settings are installed and written), 0 after Cancel or closing.
int16_t CONFIGSOUND(HWND owner);
/// The procedure of the open settings dialog: WM_INITDIALOG, WM_COMMAND with
/// a button's id, IDOK or IDCANCEL in wparam, and WM_CLOSE.
BOOL HICONFIGSOUNDDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
/// Decodes the MPEG audio file at `input` into a WAV file at `output`: 1, or
/// 0 after an "MPEG Audio Error" message box.
int16_t DECODEFILETOFILE(HFILE input, HFILE output, DecodeSettings settings);

// Presentation by a C host.

/// A message box of the library ("MPEG Audio Error") as a C host presents it: called with the
/// hook's context, the owner window, the text, the caption and the message box type
/// (MB_* flags); returns the button chosen (IDOK ...).
typedef int (*DecoderMessageBoxHook)(void *context, HWND owner, const char *text, const char *caption, UINT type);
/// A message box of the library ("MPEG Audio Error") goes to `hook` with `context`, which
/// returns the button chosen; null gives them back to the platform's message boxes.
void SETMESSAGEBOXHOOK(DecoderMessageBoxHook hook, void *context);

/// A radio button of the open settings dialog, by group: 0 reduction, 1
/// precision, 2 mode.
typedef struct DecoderDialogButton {
    int16_t id;        ///< the button's id (ITEM_FULL 600 .. ITEM_RIGHT 610), for WM_COMMAND
    int16_t group;     ///< 0 reduction, 1 precision, 2 mode
    int16_t checked;   ///< 1 when checked
    int16_t enabled;   ///< 1 when it may be pressed
    const char *text;  ///< its caption; the library's, valid for the library's life
} DecoderDialogButton;
/// CONFIGSOUND calls `hook` with the dialog's caption; it presents the dialog
/// until SETTINGSDIALOGENDED says so or the user closes it (WM_CLOSE), reading
/// the buttons with GETSETTINGSDIALOGBUTTONS and pressing them through
/// HICONFIGSOUNDDLG (WM_COMMAND). Null: CONFIGSOUND closes the dialog at once.
typedef void (*DecoderSettingsDialogHook)(void *context, HWND owner, const char *caption);
/// Installs the settings dialog's presenter (see DecoderSettingsDialogHook) with its `context`;
/// the later of this and set_settings_dialog_host wins.
void SETSETTINGSDIALOGHOOK(DecoderSettingsDialogHook hook, void *context);
/// Fills up to `room` buttons of the open dialog; the number it has, 0 when
/// none is open.
int16_t GETSETTINGSDIALOGBUTTONS(DecoderDialogButton *buttons, int16_t room);
/// 1 once the open dialog has ended (OK or Cancel), else 0.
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

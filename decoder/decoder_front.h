/** \file
 * The exports of one decoder library as C++ entries in its own namespace.
 * Include qsadlbr.h or qsadmpg.h; this file is read once per library (no
 * include guard) with HL_DECODER_NAMESPACE naming that library. Each entry is
 * the library's C export of the same name (decoder_types.h), reached without
 * the clash of the two libraries' shared C names.
 *
 * Threads: each library keeps one front and one player for the whole process,
 * with no lock. Call a library's entries from one thread at a time; the stream
 * entries (PREPSYNCSOUND, DECODEANAUDIOFRAME) serve one stream at a time, and
 * preparing another stream re-initialises the decoder under the first. The
 * two libraries are independent of each other. The player's device callback
 * only notes times; refills happen inside DOSOUNDSTUFF on the caller's thread.
 *
 * Ownership: the libraries keep no pointer to a caller's buffer beyond the
 * call; the host's hooks and their contexts are kept until replaced. Pointers
 * they hand out (LOADSYNCSOUND's figures, INITBSBUFFER's block) stay theirs. No exception
 * leaves an entry. */
#include "common/api.h"
#include "decoder/decoder_types.h"
#include "decoder/host_hooks.h"

#include <memory>

#ifndef HL_DECODER_NAMESPACE
#error "include decoder/qsadlbr.h or decoder/qsadmpg.h"
#endif

namespace HL_DECODER_NAMESPACE {

// The stream interface.

/// Prepares the decoder for the stream whose first `length` valid bytes are at
/// `header`; no byte past them is read (qsadlbr: 32 bytes or more whose tag
/// block stands at offset 16 behind a space or 0xFF, or fewer that begin with
/// a tag or a space and three zero bytes; qsadmpg: the 4 header bytes or more).
/// `settings` are fitted to the probed output device (mono for a mono
/// stream or device, reduction raised until the rate fits); values out of range
/// count as the defaults. Fills `format` with the PCM output format (qsadlbr:
/// 8000 Hz mono 16-bit, whatever the settings). Returns the PCM bytes one frame
/// decodes to (qsadlbr 768), DECODE_HEADER_NOT_RECOGNISED (also for a null
/// `header` or `format`) or DECODE_SETUP_FAILED. qsadlbr may rewrite the first
/// 16 bytes of `header`: a tag block at offset 0 becomes an empty frame, and the
/// stream is then refused with DECODE_SETUP_FAILED.
HL_API int16_t PREPSYNCSOUND(uint8_t *header, int16_t length, PcmWaveFormat *format, DecodeSettings settings);

/// Decodes the whole frame at `frame` into `output`, after a successful
/// PREPSYNCSOUND. The frame must be complete: qsadlbr reads the L bytes its
/// first (length) byte counts, at most 255; qsadmpg reads one frame of the
/// prepared stream from its 4-byte header on. `output` needs room for one
/// frame's PCM: 768 bytes (qsadlbr), 4608 (qsadmpg). `*report` (may be null)
/// receives the PCM bytes written in its high 16 bits and the frame bytes
/// consumed in its low 16 bits, or 0 when the frame cannot be decoded (qsadmpg:
/// no sync) or an argument is null. Returns 1 when the low half is nonzero,
/// else 0. Does not allocate.
HL_API int16_t DECODEANAUDIOFRAME(int32_t *report, const uint8_t *frame, void *output);

/// Clears the FrameHeaderInfo at `info`; if the four bytes at `data` begin with
/// an MPEG sync (0xFF, then the top four bits set) fills all its fields with
/// valid = 0x0FFF and returns 1, else returns 0. Checks no field's value.
HL_API int16_t GETHEADINFO(FrameHeaderInfo *info, const uint8_t *data);

/// Installs `settings` (out-of-range fields become the defaults) for the
/// self-contained player and the settings dialog, which then stop reading the
/// settings file.
HL_API void SETDECODE(DecodeSettings settings);

/// Fills `caps` (may be null) from the output-device probe, which runs at the
/// first call that needs it; returns the bits per sample, 8 or 16.
HL_API int16_t GETSOUNDCAPS(SoundCaps *caps);

/// Reads the "nr", "nt" and "nc" keys of section "Decode" of the settings file
/// `path` into `*settings`; a missing or out-of-range value becomes its default
/// (2, 3, 0), which is written back to the file. Null arguments do nothing.
HL_API void GETDECODEINISETTINGS(const char *path, DecodeSettings *settings);

/// The library's exit hook; nothing to do. Returns 1.
HL_API int16_t WEP(int16_t exit_type);

/// Decoders of the caller's own. Each is prepared and fed exactly as PREPSYNCSOUND and
/// DECODEANAUDIOFRAME prepare and feed the library's one stream (the same fitting of the
/// settings to the probed device, the same output format, results and refusals), but keeps its
/// state to itself: qsadlbr's holds an LbrDecoder, qsadmpg's a libmpg123 handle of its own. Any
/// number may run at once, each used by one thread at a time; a fresh one owes nothing to any
/// stream before it.
struct StreamDecoder;
/// A decoder of the caller's own, freed with stream_decoder_destroy; null when out of memory.
HL_API StreamDecoder *stream_decoder_create();
/// Null is harmless.
HL_API void stream_decoder_destroy(StreamDecoder *decoder);
/// PREPSYNCSOUND for this decoder; DECODE_SETUP_FAILED for a null decoder.
HL_API int16_t stream_decoder_prepare(StreamDecoder *decoder, uint8_t *header, int16_t length, PcmWaveFormat *format,
                                      DecodeSettings settings);
/// As stream_decoder_prepare, for a decode to a file, which owes nothing to the output device:
/// 16-bit samples at the stream's own rate (reduced as `settings` ask; qsadmpg keeps 48000 Hz
/// too), one channel for a one-channel stream, else as `settings` ask.
HL_API int16_t stream_decoder_prepare_for_file(StreamDecoder *decoder, uint8_t *header, int16_t length,
                                               PcmWaveFormat *format, DecodeSettings settings);
/// DECODEANAUDIOFRAME for this decoder; 0 (and *report 0) for a null decoder.
HL_API int16_t stream_decoder_decode(StreamDecoder *decoder, int32_t *report, const uint8_t *frame, void *output);
/// After the stream's last frame: PCM the decoder still holds (qsadmpg's resampler), placed at
/// `output` (room for one frame's PCM); call until it returns 0, after which the decoder starts
/// the stream afresh. 0 for qsadlbr and a null decoder or output.
HL_API uint32_t stream_decoder_drain(StreamDecoder *decoder, void *output);
/// Frees a stream decoder through stream_decoder_destroy, for StreamDecoderPtr.
struct StreamDecoderDeleter {
    /// Frees `decoder`; null is harmless.
    void operator()(StreamDecoder *decoder) const { stream_decoder_destroy(decoder); }
};
/// A stream decoder owned by the caller, freed when it goes.
using StreamDecoderPtr = std::unique_ptr<StreamDecoder, StreamDecoderDeleter>;

// The self-contained player: one playback per library for the whole process.

/// duration_ms 0 queries: the duration in ms of file `name` goes to a library
/// value whose address *first receives, and *second receives that of a 0 (an
/// empty name reads no file and leaves both); SYNC_CANNOT_OPEN,
/// SYNC_NO_BIT_RATE, or SYNC_PLAYBACK_ACTIVE when a playback is loaded, else 0. Otherwise loads a playback of file
/// `name`, or of the INITBSBUFFER block from `offset` when `name` starts with
/// '>', from start_ms of a stream lasting duration_ms: *first receives the
/// address of its duration in ms, *second that of its start time on the
/// platform clock; both stay valid, and are rewritten by the next load. The
/// device is opened and four buffers decoded ahead. Returns the stream bytes
/// consumed, 0 when a playback is already loaded, or a negative SYNC_ code;
/// a failed load releases what it took. `first` and `second` may be null;
/// `unused` is ignored.
HL_API int32_t LOADSYNCSOUND(const char *name, int32_t start_ms, int32_t duration_ms, int32_t **first, int32_t **second,
                             uint16_t offset, int16_t unused);
/// Starts the loaded playback: 0 (also when it plays already), or
/// SYNC_DEVICE_FAILED when none is loaded or the device refuses a buffer (the
/// playback is then released).
HL_API int16_t PLAYSYNCSOUND();
/// Refills and requeues the buffers the device has finished; call it often
/// enough that they do not run dry. Returns the stream bytes consumed, 0 when
/// nothing was done (also when nothing plays), or SYNC_DEVICE_FAILED (the playback is then released).
HL_API int32_t DOSOUNDSTUFF();
/// Ends the playback, closes the device and its file and frees its buffers;
/// harmless when idle. Returns 0.
HL_API int16_t STOPPLAY();
/// Milliseconds since the playback's start time: PLAYSYNCSOUND's, else the
/// load's; after STOPPLAY, which clears it, since the platform started.
HL_API int32_t GETAUDIOTIME();
/// Always 1: buffers are refilled only by DOSOUNDSTUFF.
HL_API int16_t STARVEDWAVEBUFFERS();
/// The control block of the library's zero-filled 64 KB block, which the
/// caller fills for a playback from memory; allocated on the first call, the
/// same block on later calls, null when memory runs out. The library owns both.
HL_API BitstreamControl *INITBSBUFFER();
/// Frees the block, first stopping a playback that reads it: 1, or 0 when there
/// was none. Pointers into it are invalid afterwards.
HL_API int16_t FREEBSBUFFER();
/// Sets the probed device's volume to `level` 0..15 (below 0 gives 0, above 14
/// gives 15; -1 changes nothing). Returns 1 while the device takes a volume,
/// else 0; a device that refuses is not tried again.
HL_API int16_t SETVOLUME(int16_t level);
/// Gives the device back the volume the probe saved: the one it had when the
/// library first needed the device.
HL_API void RESETVOLUME();
/// Runs the settings dialog "DIALOG_1" for `owner` through the host's
/// presenter (set_settings_dialog_host) and returns when it ends: 1 after OK
/// (the settings are installed and written to the settings file), 0 after
/// Cancel, closing, without a presenter, or while the dialog is already open.
HL_API int16_t CONFIGSOUND(HWND owner);
/// The open settings dialog's procedure: WM_INITDIALOG, WM_COMMAND with a
/// button's id, IDOK or IDCANCEL in `wparam`, and WM_CLOSE. FALSE when no dialog is open.
HL_API BOOL HICONFIGSOUNDDLG(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
/// Decodes the MPEG audio file open at `input` into a WAV file written at
/// `output`, with `settings` as given (not fitted to the device); both handles
/// stay open and the caller's. Returns 1, or 0 after an "MPEG Audio Error"
/// message box. Its use on LBR input is not defined.
HL_API int16_t DECODEFILETOFILE(HFILE input, HFILE output, DecodeSettings settings);

/// Presentation by the host. The library's message boxes ("MPEG Audio Error")
/// go to `hook` with `context`, both kept until replaced; its result is the
/// button chosen. Null gives them back to the platform's message boxes.
HL_API void SETMESSAGEBOXHOOK(DecoderMessageBoxHook hook, void *context);
/// The settings dialog's presenter for a C host, in the slot that
/// set_settings_dialog_host fills (the later call wins): CONFIGSOUND calls
/// `hook` with `context`, the owner and the caption, and the dialog ends when
/// the hook returns. Null: CONFIGSOUND closes the dialog at once.
HL_API void SETSETTINGSDIALOGHOOK(DecoderSettingsDialogHook hook, void *context);
/// Copies up to `room` radio buttons of the open dialog into `buttons` (null
/// copies none); returns how many the dialog has, 0 when none is open. The
/// texts are the library's and stay valid.
HL_API int16_t GETSETTINGSDIALOGBUTTONS(DecoderDialogButton *buttons, int16_t room);
/// 1 once the open dialog has ended (OK or Cancel), else 0.
HL_API int16_t SETTINGSDIALOGENDED();

/// The host's presenter of the settings dialog, kept until replaced; none
/// (empty): CONFIGSOUND closes the dialog at once.
HL_API void set_settings_dialog_host(hl::decoder::SettingsDialogHost host);
/// Told on the caller's thread as DECODEFILETOFILE reads its input; empty for
/// none.
HL_API void set_decode_progress(hl::decoder::DecodeProgress progress);

}  // namespace HL_DECODER_NAMESPACE

/** \file
 * Wave audio input and output devices.
 *
 * Devices are numbered from 0 (the system default); WAVE_MAPPER picks the default.
 * The backend is the PulseAudio server (or PipeWire's pulse service) when one answers, else
 * PortAudio (ALSA and JACK); HARBORLARK_AUDIO chooses by hand: "pulse", "portaudio" or
 * "virtual" (devices of the tests). A device sets a header's done bit, with release
 * ordering, when it has finished with the buffer; buffers complete in the order they were
 * handed over. Read the bit with wave_header_done() so the read pairs with that release.
 *
 * Threads: every call may come from any thread, except from a WAVECALLBACK; one handle is
 * used by one thread at a time. The devices move the sound on threads of their own.
 */
#pragma once
#include <stdint.h>

#include "common/records.h"
#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The result of a device call: MMSYSERR_NOERROR (0), or one of the codes below. */
typedef uint16_t MMRESULT;
/** An open wave input: a small number, 0 for none. */
typedef uint16_t HWAVEIN;
/** An open wave output: a small number, 0 for none. */
typedef uint16_t HWAVEOUT;

/** Results of the device calls (wave, MIDI and the timer). */
HL_ENUM(MMRESULT){
    MMSYSERR_NOERROR = 0,       ///< success
    MMSYSERR_ERROR = 1,         ///< an input that overflowed (see waveInAddBuffer()), or a failure of the backend
    MMSYSERR_BADDEVICEID = 2,   ///< no such device
    MMSYSERR_ALLOCATED = 4,     ///< the device is in use
    MMSYSERR_INVALHANDLE = 5,   ///< an unknown handle, or one of the other direction
    MMSYSERR_NODRIVER = 6,      ///< no device at all, or the device went away
    MMSYSERR_NOMEM = 7,         ///< out of memory or handles
    MMSYSERR_NOTSUPPORTED = 8,  ///< the device does not do that
    MMSYSERR_INVALFLAG = 10,    ///< a flag that is not known (no call here gives it)
    MMSYSERR_INVALPARAM = 11,   ///< a null or short record, or a bad argument
    WAVERR_BADFORMAT = 32,      ///< a format that is not 8- or 16-bit PCM, mono or stereo, 1000..192000 Hz
    WAVERR_STILLPLAYING = 33,   ///< buffers are still queued
    WAVERR_UNPREPARED = 34,     ///< the buffer was not prepared
};

#ifdef __cplusplus
/** The device number of the default device: -1 as a device number. */
inline constexpr uint16_t WAVE_MAPPER = 0xFFFF;
#else
#define WAVE_MAPPER ((uint16_t)0xFFFF)
#endif

/** Open flags of waveInOpen() and waveOutOpen(). */
HL_ENUM(uint32_t){
    WAVE_FORMAT_QUERY = 0x0001,   ///< only ask whether the format would open; no handle is made
    CALLBACK_NULL = 0x00000,      ///< no callback (accepted: a null callback means none)
    CALLBACK_FUNCTION = 0x30000,  ///< the callback is a WAVECALLBACK (accepted: a callback given is one)
};

/** Header flags of WAVEHDR::dwFlags. */
HL_ENUM(uint32_t){
    WHDR_DONE = 0x01,       ///< the device has finished with the buffer (read it with wave_header_done())
    WHDR_PREPARED = 0x02,   ///< prepared for the device
    WHDR_BEGINLOOP = 0x04,  ///< the first buffer of a loop (output)
    WHDR_ENDLOOP = 0x08,    ///< the last buffer of a loop (output; may be the first one too)
    WHDR_INQUEUE = 0x10,    ///< handed to the device and not yet done
};

/** One buffer handed to a device; owned by the caller, who keeps it (and its data) alive
 *  and unchanged until the device has finished with it. */
typedef struct WAVEHDR {
    char *lpData;              ///< the sound bytes (output) or room for them (input)
    uint32_t dwBufferLength;   ///< bytes at lpData
    uint32_t dwBytesRecorded;  ///< set by an input device: the bytes it filled
    uint32_t dwUser;           ///< the caller's; not read
    uint32_t dwFlags;          ///< WHDR_* flags; set 0 before the first prepare
    uint32_t dwLoops;          ///< play count of a loop (0 plays once), on the header flagged WHDR_BEGINLOOP
    struct WAVEHDR *lpNext;    ///< not read
    uint32_t reserved;         ///< not read
} WAVEHDR;

/** Capability format bits of WAVEINCAPS::dwFormats and WAVEOUTCAPS::dwFormats: 11025 (1),
 *  22050 (2), 44100 Hz (4) x 8-bit mono (M08), 8-bit stereo (S08), 16-bit mono (M16),
 *  16-bit stereo (S16). */
HL_ENUM(uint32_t){
    WAVE_FORMAT_1M08 = 0x001, WAVE_FORMAT_1S08 = 0x002, WAVE_FORMAT_1M16 = 0x004, WAVE_FORMAT_1S16 = 0x008,
    WAVE_FORMAT_2M08 = 0x010, WAVE_FORMAT_2S08 = 0x020, WAVE_FORMAT_2M16 = 0x040, WAVE_FORMAT_2S16 = 0x080,
    WAVE_FORMAT_4M08 = 0x100, WAVE_FORMAT_4S08 = 0x200, WAVE_FORMAT_4M16 = 0x400, WAVE_FORMAT_4S16 = 0x800,
};

/** Support bits of WAVEOUTCAPS::dwSupport. */
HL_ENUM(uint32_t){
    WAVECAPS_VOLUME = 0x4,    ///< waveOutSetVolume() works on the device
    WAVECAPS_LRVOLUME = 0x8,  ///< with left and right levels apart
};

#pragma pack(push, 2)
/** Input capabilities: the 44-byte record. Packed to its size of record: read the 32-bit
 *  fields by value. */
typedef struct WAVEINCAPS {
    uint16_t wMid;            ///< maker id, 0
    uint16_t wPid;            ///< product id, 0
    uint16_t vDriverVersion;  ///< 0x0100 (1.0)
    char szPname[32];         ///< the device's name, at most 31 characters and a NUL
    uint32_t dwFormats;       ///< WAVE_FORMAT_* bits of the standard formats it takes
    uint16_t wChannels;       ///< 1 or 2
} WAVEINCAPS;

/** Output capabilities: the 48-byte record, WAVEINCAPS's fields (which say the same of an
 *  output) and dwSupport. Packed to its size of record: read the 32-bit fields by value. */
typedef struct WAVEOUTCAPS {
    uint16_t wMid;            ///< as WAVEINCAPS::wMid
    uint16_t wPid;            ///< as WAVEINCAPS::wPid
    uint16_t vDriverVersion;  ///< as WAVEINCAPS::vDriverVersion
    char szPname[32];         ///< as WAVEINCAPS::szPname
    uint32_t dwFormats;       ///< as WAVEINCAPS::dwFormats
    uint16_t wChannels;       ///< as WAVEINCAPS::wChannels
    uint32_t dwSupport;       ///< WAVECAPS_* bits
} WAVEOUTCAPS;
#pragma pack(pop)

/** Time formats of waveOutGetPosition(). */
HL_ENUM(uint16_t){
    TIME_MS = 0x1,       ///< milliseconds
    TIME_SAMPLES = 0x2,  ///< sample frames
    TIME_BYTES = 0x4,    ///< bytes
};

/** A position of waveOutGetPosition(). */
typedef struct MMTIME {
    uint16_t wType;  ///< in: the wanted TIME_* format; out: the format given
    /** The position, in the unit of wType. */
    union {
        uint32_t ms;      ///< TIME_MS
        uint32_t sample;  ///< TIME_SAMPLES
        uint32_t cb;      ///< TIME_BYTES
    } u;
} MMTIME;

/** Messages of a WAVECALLBACK. */
HL_ENUM(uint16_t){
    WOM_OPEN = 0x3BB,   ///< an output was opened
    WOM_CLOSE = 0x3BC,  ///< an output was closed
    WOM_DONE = 0x3BD,   ///< an output has finished with the buffer param1
    WIM_OPEN = 0x3BE,   ///< an input was opened
    WIM_CLOSE = 0x3BF,  ///< an input was closed
    WIM_DATA = 0x3C0,   ///< an input has filled the buffer param1 (or a reset ended it)
};

/** Tells a device's events. handle is the device's, instance the value given to the open,
 *  param1 the WAVEHDR* of WOM_DONE and WIM_DATA (0 otherwise), param2 0.
 *  WOM_DONE and WIM_DATA come on the device's thread, or on the caller's thread for buffers
 *  that a reset ends or that waveInAddBuffer() fills from sound waiting in the input; the
 *  open and close messages come on the thread that opens or closes. It may note times or
 *  post messages, but must not call the wave functions. */
typedef void (*WAVECALLBACK)(uint16_t handle, uint16_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2);

/** The number of wave input devices of the backend (0 when there is none). */
HL_API uint16_t waveInGetNumDevs(void);
/** Copies the first size bytes of the input device's capabilities (WAVE_MAPPER: device 0)
 *  into caps. MMSYSERR_NOERROR; MMSYSERR_INVALPARAM for a null caps, MMSYSERR_BADDEVICEID,
 *  MMSYSERR_NODRIVER when there is no input at all. */
HL_API MMRESULT waveInGetDevCaps(uint16_t device, WAVEINCAPS *caps, uint16_t size);
/** Opens an input device for format (8- or 16-bit PCM, mono or stereo, 1000..192000 Hz, the
 *  block align that follows) and sets *handle (0 on failure). WAVE_MAPPER takes the first
 *  device that opens with the format. The input stands until waveInStart(). callback may be
 *  null; it is told WIM_OPEN before this returns. With WAVE_FORMAT_QUERY only asks whether it
 *  would open (handle may then be null). MMSYSERR_NOERROR; MMSYSERR_INVALPARAM (a null format,
 *  or handle without the query), MMSYSERR_NODRIVER (no input device), MMSYSERR_BADDEVICEID,
 *  WAVERR_BADFORMAT, or the device's failure. */
HL_API MMRESULT waveInOpen(HWAVEIN *handle, uint16_t device, const PcmWaveFormat *format, WAVECALLBACK callback,
                           uintptr_t instance, uint32_t flags);
/** Marks the buffer WHDR_PREPARED (size: sizeof(WAVEHDR) at least). MMSYSERR_NOERROR;
 *  MMSYSERR_INVALHANDLE; MMSYSERR_INVALPARAM for a null or short header or null data of a
 *  length above 0; WAVERR_STILLPLAYING for a buffer still queued. */
HL_API MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR *header, uint16_t size);
/** Queues a prepared buffer to be filled: dwBytesRecorded starts at 0, and the buffer is done
 *  when full (or when reset). An input keeps up to 10 s of sound that finds no buffer and
 *  fills the next buffers added from it. When even that overflows, sound is dropped, and
 *  once what came before has been handed out, waveInAddBuffer refuses with MMSYSERR_ERROR
 *  (until waveInReset()); a device that went away gives MMSYSERR_NODRIVER. Also
 *  MMSYSERR_INVALHANDLE, MMSYSERR_INVALPARAM (a null or short header), WAVERR_UNPREPARED,
 *  WAVERR_STILLPLAYING (the buffer is queued already). */
HL_API MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR *header, uint16_t size);
/** Starts taking sound into the queued buffers. MMSYSERR_NOERROR; MMSYSERR_INVALHANDLE;
 *  MMSYSERR_NODRIVER for a device that went away. */
HL_API MMRESULT waveInStart(HWAVEIN handle);
/** Stops the input, drops the sound waiting for buffers and ends every queued buffer with
 *  what it holds (done, told as WIM_DATA). MMSYSERR_NOERROR or MMSYSERR_INVALHANDLE. */
HL_API MMRESULT waveInReset(HWAVEIN handle);
/** Clears WHDR_PREPARED. MMSYSERR_NOERROR; MMSYSERR_INVALHANDLE; MMSYSERR_INVALPARAM for a
 *  null or short header; WAVERR_STILLPLAYING for a buffer still queued. */
HL_API MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR *header, uint16_t size);
/** Closes the input and tells WIM_CLOSE. MMSYSERR_NOERROR; MMSYSERR_INVALHANDLE;
 *  WAVERR_STILLPLAYING while buffers are queued (call waveInReset() first). */
HL_API MMRESULT waveInClose(HWAVEIN handle);

/** The number of wave output devices of the backend (0 when there is none). */
HL_API uint16_t waveOutGetNumDevs(void);
/** Copies the first size bytes of the output device's capabilities (WAVE_MAPPER: device 0)
 *  into caps. Results as waveInGetDevCaps(). */
HL_API MMRESULT waveOutGetDevCaps(uint16_t device, WAVEOUTCAPS *caps, uint16_t size);
/** Opens an output device for format, as waveInOpen() opens an input (WOM_OPEN is told);
 *  the output plays each buffer as it is written. Results as waveInOpen(). */
HL_API MMRESULT waveOutOpen(HWAVEOUT *handle, uint16_t device, const PcmWaveFormat *format, WAVECALLBACK callback,
                            uintptr_t instance, uint32_t flags);
/** Marks the buffer WHDR_PREPARED. Results as waveInPrepareHeader(). */
HL_API MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR *header, uint16_t size);
/** Queues a prepared buffer to be played after those before it; it is done (WOM_DONE) once
 *  the device has taken all its bytes. A loop is a run of buffers from one flagged
 *  WHDR_BEGINLOOP to one flagged WHDR_ENDLOOP, played dwLoops times; its buffers are done
 *  together after the last pass. MMSYSERR_NOERROR; MMSYSERR_INVALHANDLE; MMSYSERR_INVALPARAM
 *  (a null or short header, null data of a length above 0); WAVERR_UNPREPARED;
 *  WAVERR_STILLPLAYING (queued already); MMSYSERR_NODRIVER (the device went away). */
HL_API MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR *header, uint16_t size);
/** Holds the output where it is; buffers stay queued. MMSYSERR_NOERROR or MMSYSERR_INVALHANDLE. */
HL_API MMRESULT waveOutPause(HWAVEOUT handle);
/** Plays on after waveOutPause(). MMSYSERR_NOERROR or MMSYSERR_INVALHANDLE. */
HL_API MMRESULT waveOutRestart(HWAVEOUT handle);
/** Stops playing, ends every queued buffer (done, told as WOM_DONE) and sets the position
 *  back to 0. A paused output stays paused. MMSYSERR_NOERROR or MMSYSERR_INVALHANDLE. */
HL_API MMRESULT waveOutReset(HWAVEOUT handle);
/** Makes the loop playing now end after its current pass; playing goes on with the buffers
 *  after it. MMSYSERR_NOERROR or MMSYSERR_INVALHANDLE. */
HL_API MMRESULT waveOutBreakLoop(HWAVEOUT handle);
/** The bytes the device has taken from the buffers since the open or the last reset, in
 *  time->wType's unit: TIME_MS or TIME_SAMPLES, and any other type as TIME_BYTES (wType is
 *  set so). MMSYSERR_NOERROR; MMSYSERR_INVALHANDLE; MMSYSERR_INVALPARAM for a null or short
 *  record. */
HL_API MMRESULT waveOutGetPosition(HWAVEOUT handle, MMTIME *time, uint16_t size);
/** Clears WHDR_PREPARED. Results as waveInUnprepareHeader(). */
HL_API MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR *header, uint16_t size);
/** Closes the output and tells WOM_CLOSE. MMSYSERR_NOERROR; MMSYSERR_INVALHANDLE;
 *  WAVERR_STILLPLAYING while buffers are queued (call waveOutReset() first). */
HL_API MMRESULT waveOutClose(HWAVEOUT handle);
/** The volume of an output device number (or WAVE_MAPPER: device 0), into *volume: left
 *  level in the low 16 bits, right in the high 16 bits, 0xFFFF full (a mono output plays
 *  the left level). Every device starts at full. MMSYSERR_NOERROR; MMSYSERR_INVALPARAM for a
 *  null volume; MMSYSERR_BADDEVICEID; MMSYSERR_NOTSUPPORTED for a device without volume. */
HL_API MMRESULT waveOutGetVolume(uint16_t device, uint32_t *volume);
/** Sets the volume of an output device number, as waveOutGetVolume() reads it; it scales
 *  the samples of every output open on the device from their next bytes on. Results as
 *  waveOutGetVolume(). */
HL_API MMRESULT waveOutSetVolume(uint16_t device, uint32_t volume);

#ifdef __cplusplus
}  // extern "C"
#endif

/** Whether the device has finished with the buffer: its WHDR_DONE bit, read with acquire
 *  ordering (pairs with the device's release), so that its data and dwBytesRecorded may be
 *  read after it. Any thread. */
// The compiler's atomic built-in works on the plain field from C and from any C++ standard.
static inline int wave_header_done(WAVEHDR *header) {
    return (__atomic_load_n(&header->dwFlags, __ATOMIC_ACQUIRE) & WHDR_DONE) != 0;
}

#ifdef __cplusplus
static_assert(sizeof(WAVEINCAPS) == 44);
static_assert(sizeof(WAVEOUTCAPS) == 48);
static_assert(sizeof(MMTIME) == 8);
#endif

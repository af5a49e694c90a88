// Wave audio input and output devices.
//
// Devices are numbered from 0 (the system default); WAVE_MAPPER picks the default.
// The backend comes from HARBORLARK_AUDIO: "portaudio" (default) or "virtual".
// A device sets a header's done bit, with release ordering, when it has finished
// with the buffer; buffers complete in the order they were handed over. Read the
// bit with wave_header_done() so the read pairs with that release.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/records.h"
#include "platform/types.h"

extern "C" {

typedef uint16_t MMRESULT;
typedef uint16_t HWAVEIN;
typedef uint16_t HWAVEOUT;

enum : MMRESULT {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_ALLOCATED = 4,
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_NOTSUPPORTED = 8,
    MMSYSERR_INVALFLAG = 10,
    MMSYSERR_INVALPARAM = 11,
    WAVERR_BADFORMAT = 32,
    WAVERR_STILLPLAYING = 33,
    WAVERR_UNPREPARED = 34,
};

inline constexpr uint16_t WAVE_MAPPER = 0xFFFF;  // -1 as a device number

// Open flags.
enum : uint32_t {
    WAVE_FORMAT_QUERY = 0x0001,  // only ask whether the format would open
    CALLBACK_NULL = 0x00000,
    CALLBACK_FUNCTION = 0x30000,
};

// Header flags.
enum : uint32_t {
    WHDR_DONE = 0x01,
    WHDR_PREPARED = 0x02,
    WHDR_BEGINLOOP = 0x04,
    WHDR_ENDLOOP = 0x08,
    WHDR_INQUEUE = 0x10,
};

// One buffer handed to a device; owned by the caller.
struct WAVEHDR {
    char *lpData;
    uint32_t dwBufferLength;
    uint32_t dwBytesRecorded;  // set by an input device
    uint32_t dwUser;
    uint32_t dwFlags;
    uint32_t dwLoops;  // play count of a loop, on the header flagged WHDR_BEGINLOOP
    WAVEHDR *lpNext;
    uint32_t reserved;
};

// Capability format bits: 11025, 22050, 44100 Hz x 8-bit mono, 8-bit stereo,
// 16-bit mono, 16-bit stereo.
enum : uint32_t {
    WAVE_FORMAT_1M08 = 0x001,
    WAVE_FORMAT_1S08 = 0x002,
    WAVE_FORMAT_1M16 = 0x004,
    WAVE_FORMAT_1S16 = 0x008,
    WAVE_FORMAT_2M08 = 0x010,
    WAVE_FORMAT_2S08 = 0x020,
    WAVE_FORMAT_2M16 = 0x040,
    WAVE_FORMAT_2S16 = 0x080,
    WAVE_FORMAT_4M08 = 0x100,
    WAVE_FORMAT_4S08 = 0x200,
    WAVE_FORMAT_4M16 = 0x400,
    WAVE_FORMAT_4S16 = 0x800,
};

enum : uint32_t {
    WAVECAPS_VOLUME = 0x4,
    WAVECAPS_LRVOLUME = 0x8,
};

#pragma pack(push, 2)
// Packed to their sizes of record: read the 32-bit fields by value.
// Input capabilities: the 44-byte record.
struct WAVEINCAPS {
    uint16_t wMid;
    uint16_t wPid;
    uint16_t vDriverVersion;
    char szPname[32];
    uint32_t dwFormats;
    uint16_t wChannels;
};

// Output capabilities: the 48-byte record.
struct WAVEOUTCAPS {
    uint16_t wMid;
    uint16_t wPid;
    uint16_t vDriverVersion;
    char szPname[32];
    uint32_t dwFormats;
    uint16_t wChannels;
    uint32_t dwSupport;
};
#pragma pack(pop)

// Time formats of waveOutGetPosition.
enum : uint16_t { TIME_MS = 0x1, TIME_SAMPLES = 0x2, TIME_BYTES = 0x4 };

struct MMTIME {
    uint16_t wType;  // in: the wanted format; out: the format given
    union {
        uint32_t ms;
        uint32_t sample;
        uint32_t cb;
    } u;
};

// Completion callback messages.
enum : uint16_t {
    WOM_OPEN = 0x3BB,
    WOM_CLOSE = 0x3BC,
    WOM_DONE = 0x3BD,
    WIM_OPEN = 0x3BE,
    WIM_CLOSE = 0x3BF,
    WIM_DATA = 0x3C0,
};

// Called on the device's thread; param1 is the WAVEHDR* of WOM_DONE/WIM_DATA.
// It may note times or post messages, but must not call the wave functions.
typedef void (*WAVECALLBACK)(uint16_t handle, uint16_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2);

HL_API uint16_t waveInGetNumDevs(void);
HL_API MMRESULT waveInGetDevCaps(uint16_t device, WAVEINCAPS *caps, uint16_t size);
HL_API MMRESULT waveInOpen(HWAVEIN *handle, uint16_t device, const PcmWaveFormat *format, WAVECALLBACK callback,
                           uintptr_t instance, uint32_t flags);
HL_API MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR *header, uint16_t size);
// An input keeps up to 10 s of sound that finds no buffer and fills the next buffers added from
// it. When even that overflows, sound is dropped, and once what came before has been handed
// out, waveInAddBuffer refuses with MMSYSERR_ERROR; a device that went away gives
// MMSYSERR_NODRIVER.
HL_API MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR *header, uint16_t size);
HL_API MMRESULT waveInStart(HWAVEIN handle);
HL_API MMRESULT waveInReset(HWAVEIN handle);
HL_API MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR *header, uint16_t size);
HL_API MMRESULT waveInClose(HWAVEIN handle);

HL_API uint16_t waveOutGetNumDevs(void);
HL_API MMRESULT waveOutGetDevCaps(uint16_t device, WAVEOUTCAPS *caps, uint16_t size);
HL_API MMRESULT waveOutOpen(HWAVEOUT *handle, uint16_t device, const PcmWaveFormat *format, WAVECALLBACK callback,
                            uintptr_t instance, uint32_t flags);
HL_API MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR *header, uint16_t size);
HL_API MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR *header, uint16_t size);
HL_API MMRESULT waveOutPause(HWAVEOUT handle);
HL_API MMRESULT waveOutRestart(HWAVEOUT handle);
HL_API MMRESULT waveOutReset(HWAVEOUT handle);
HL_API MMRESULT waveOutBreakLoop(HWAVEOUT handle);
HL_API MMRESULT waveOutGetPosition(HWAVEOUT handle, MMTIME *time, uint16_t size);
HL_API MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR *header, uint16_t size);
HL_API MMRESULT waveOutClose(HWAVEOUT handle);
// Volume of a device number (or WAVE_MAPPER): left level in the low 16 bits,
// right in the high 16 bits, 0xFFFF full.
HL_API MMRESULT waveOutGetVolume(uint16_t device, uint32_t *volume);
HL_API MMRESULT waveOutSetVolume(uint16_t device, uint32_t volume);

}  // extern "C"

// The done bit, read with acquire ordering (pairs with the device's release).
inline bool wave_header_done(WAVEHDR *header) {
    return (std::atomic_ref<uint32_t>(header->dwFlags).load(std::memory_order_acquire) & WHDR_DONE) != 0;
}

static_assert(sizeof(WAVEINCAPS) == 44);
static_assert(sizeof(WAVEOUTCAPS) == 48);
static_assert(sizeof(MMTIME) == 8);

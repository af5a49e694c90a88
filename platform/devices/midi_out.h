// MIDI output devices.
//
// Device 0 is the built-in General MIDI synthesizer; the machine's external MIDI
// ports follow. MIDI_MAPPER (-1) is the built-in synthesizer too. HARBORLARK_MIDI
// picks the backend: "system" (default) or "capture", which records every message
// for tests (see midi_capture.h). HARBORLARK_SOUNDFONT names the sound font.
#pragma once

#include <stdint.h>

#include "platform/devices/wave.h"  // MMRESULT and the MMSYSERR_* results

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t HMIDIOUT;

#ifdef __cplusplus
inline constexpr uint16_t MIDI_MAPPER = 0xFFFF;  // -1 as a device number
#else
#define MIDI_MAPPER ((uint16_t)0xFFFF)
#endif

HL_ENUM(MMRESULT){
    MIDIERR_NOTREADY = 67,  // the device is busy or went away
    MIDIERR_NODEVICE = 68,  // no such port, or the synthesizer has no sound font
};

// Device technologies.
HL_ENUM(uint16_t){MOD_MIDIPORT = 1, MOD_SYNTH = 2, MOD_MAPPER = 5};

// Support bits.
HL_ENUM(uint32_t){MIDICAPS_VOLUME = 0x1, MIDICAPS_LRVOLUME = 0x2, MIDICAPS_CACHE = 0x4};

// midiOutCachePatches options.
HL_ENUM(uint16_t){MIDI_CACHE_ALL = 1, MIDI_CACHE_BESTFIT = 2, MIDI_CACHE_QUERY = 3, MIDI_UNCACHE = 4};

#pragma pack(push, 2)
// Packed to its size of record: read the 32-bit fields by value.
// Output capabilities: the 50-byte record.
typedef struct MIDIOUTCAPS {
    uint16_t wMid;
    uint16_t wPid;
    uint16_t vDriverVersion;
    char szPname[32];  // at most 31 characters and a terminating zero
    uint16_t wTechnology;
    uint16_t wVoices;
    uint16_t wNotes;
    uint16_t wChannelMask;
    uint32_t dwSupport;
} MIDIOUTCAPS;
#pragma pack(pop)

HL_API uint16_t midiOutGetNumDevs(void);
HL_API MMRESULT midiOutGetDevCaps(uint16_t device, MIDIOUTCAPS *caps, uint16_t size);
// No callbacks are offered: callback must be null.
HL_API MMRESULT midiOutOpen(HMIDIOUT *handle, uint16_t device, void *callback, uintptr_t instance, uint32_t flags);
// Status in the low byte, then data 1, data 2.
HL_API MMRESULT midiOutShortMsg(HMIDIOUT handle, uint32_t message);
// Turns every note off on every channel.
HL_API MMRESULT midiOutReset(HMIDIOUT handle);
HL_API MMRESULT midiOutClose(HMIDIOUT handle);
// patches: 128 channel masks, one per program of the bank.
HL_API MMRESULT midiOutCachePatches(HMIDIOUT handle, uint16_t bank, uint16_t *patches, uint16_t flags);

// External MIDI input ports, plus one for the built-in synthesizer.
HL_API uint16_t midiInGetNumDevs(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
static_assert(sizeof(MIDIOUTCAPS) == 50);
#endif

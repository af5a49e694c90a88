/** \file
 * MIDI output devices.
 *
 * Device 0 is the built-in General MIDI synthesizer; the machine's external MIDI
 * ports (ALSA sequencer, JACK) follow. MIDI_MAPPER (-1) is the built-in synthesizer too.
 * HARBORLARK_MIDI picks the backend: "system" (default) or "capture", which records every
 * message for tests (a test hook, not installed). HARBORLARK_SOUNDFONT names the sound font
 * (default: the first of Debian's General MIDI sound fonts that is installed), and
 * HARBORLARK_SYNTH_DRIVER the synthesizer's audio driver to try before PulseAudio and ALSA.
 *
 * Threads: every call may come from any thread, and one handle from several at once (the
 * playback timer's and the caller's): each handle keeps its messages in order.
 */
#pragma once

#include <stdint.h>

#include "platform/devices/wave.h"  // MMRESULT and the MMSYSERR_* results

#ifdef __cplusplus
extern "C" {
#endif

/** An open MIDI output: a small number, 0 for none. */
typedef uint16_t HMIDIOUT;

#ifdef __cplusplus
/** The device number of the default output, the built-in synthesizer: -1 as a device number. */
inline constexpr uint16_t MIDI_MAPPER = 0xFFFF;
#else
#define MIDI_MAPPER ((uint16_t)0xFFFF)
#endif

/** Results of the MIDI devices beside the MMSYSERR_* ones. */
HL_ENUM(MMRESULT){
    MIDIERR_NOTREADY = 67,  ///< the device is busy or went away
    MIDIERR_NODEVICE = 68,  ///< no such port, or the synthesizer has no sound font
};

/** Device technologies of MIDIOUTCAPS::wTechnology. */
HL_ENUM(uint16_t){
    MOD_MIDIPORT = 1,  ///< an external MIDI port
    MOD_SYNTH = 2,     ///< the built-in synthesizer
    MOD_MAPPER = 5,    ///< MIDI_MAPPER
};

/** Support bits of MIDIOUTCAPS::dwSupport. */
HL_ENUM(uint32_t){
    MIDICAPS_VOLUME = 0x1,    ///< the volume can be set (no device here)
    MIDICAPS_LRVOLUME = 0x2,  ///< left and right volumes apart (no device here)
    MIDICAPS_CACHE = 0x4,     ///< midiOutCachePatches() works (the synthesizer)
};

/** midiOutCachePatches() options. */
HL_ENUM(uint16_t){
    MIDI_CACHE_ALL = 1,      ///< cache all the patches given
    MIDI_CACHE_BESTFIT = 2,  ///< cache what fits of them
    MIDI_CACHE_QUERY = 3,    ///< ask which are cached
    MIDI_UNCACHE = 4,        ///< let them go
};

#pragma pack(push, 2)
/** Output capabilities: the 50-byte record. Packed to its size of record: read the 32-bit
 *  fields by value. */
typedef struct MIDIOUTCAPS {
    uint16_t wMid;            ///< maker id, 0
    uint16_t wPid;            ///< product id, 0
    uint16_t vDriverVersion;  ///< 0x0100 (1.0)
    char szPname[32];         ///< the device's name: at most 31 characters and a terminating zero
    uint16_t wTechnology;     ///< MOD_MIDIPORT, MOD_SYNTH or MOD_MAPPER
    uint16_t wVoices;         ///< voices of the synthesizer (256), 0 for a port
    uint16_t wNotes;          ///< notes the synthesizer plays at once (256), 0 for a port
    uint16_t wChannelMask;    ///< channels served, one bit each: all 16
    uint32_t dwSupport;       ///< MIDICAPS_* bits
} MIDIOUTCAPS;
#pragma pack(pop)

/** The number of output devices: the synthesizer and the external ports found now (each call
 *  looks again, and may take a while when it asks the ALSA sequencer or JACK). */
HL_API uint16_t midiOutGetNumDevs(void);
/** Copies the first size bytes of the device's capabilities (device 0 .. midiOutGetNumDevs()
 *  - 1, or MIDI_MAPPER) into caps. MMSYSERR_NOERROR; MMSYSERR_INVALPARAM for a null caps,
 *  MMSYSERR_BADDEVICEID for a device that does not exist. */
HL_API MMRESULT midiOutGetDevCaps(uint16_t device, MIDIOUTCAPS *caps, uint16_t size);
/** Opens the device (0 or MIDI_MAPPER: the synthesizer, shared by every handle that opens
 *  it; others: the external port, found again by its name) and sets *handle, 0 on failure.
 *  No callbacks are offered: callback must be null; instance and flags are ignored.
 *  MMSYSERR_NOERROR; MMSYSERR_INVALPARAM for a null handle, MMSYSERR_NOTSUPPORTED for a
 *  callback, MMSYSERR_BADDEVICEID, MIDIERR_NODEVICE (the port went away, or no sound font
 *  loads), MMSYSERR_NODRIVER (FluidSynth is not installed, or no audio driver starts),
 *  MMSYSERR_NOMEM. */
HL_API MMRESULT midiOutOpen(HMIDIOUT *handle, uint16_t device, void *callback, uintptr_t instance, uint32_t flags);
/** Sends one short message: status in the low byte, then data 1, data 2 (each cut to 7
 *  bits). A message that starts with a data byte takes the running status of the channel
 *  message before it. MMSYSERR_NOERROR; MMSYSERR_INVALHANDLE; MMSYSERR_INVALPARAM for
 *  running status without one before, and for system-exclusive status bytes (0xF0, 0xF7);
 *  MIDIERR_NOTREADY when an external port refuses it. */
HL_API MMRESULT midiOutShortMsg(HMIDIOUT handle, uint32_t message);
/** Turns every note off on every channel (sustain off, then all notes off), and forgets the
 *  running status. MMSYSERR_NOERROR, MMSYSERR_INVALHANDLE, or the port's failure. */
HL_API MMRESULT midiOutReset(HMIDIOUT handle);
/** Closes the handle; the synthesizer stops once no handle has it open. MMSYSERR_NOERROR, or
 *  MMSYSERR_INVALHANDLE. */
HL_API MMRESULT midiOutClose(HMIDIOUT handle);
/** Asks the device to cache patches of bank. patches: 128 channel masks, one per program of
 *  the bank. The synthesizer always has every patch of its sound font and succeeds with
 *  patches untouched; an external port gives MMSYSERR_NOTSUPPORTED. MMSYSERR_INVALHANDLE;
 *  MMSYSERR_INVALPARAM for null patches or flags that are not a MIDI_CACHE_* option or
 *  MIDI_UNCACHE. */
HL_API MMRESULT midiOutCachePatches(HMIDIOUT handle, uint16_t bank, uint16_t *patches, uint16_t flags);

/** The number of MIDI input devices: the external input ports found now, plus one for the
 *  built-in synthesizer. */
HL_API uint16_t midiInGetNumDevs(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#ifdef __cplusplus
static_assert(sizeof(MIDIOUTCAPS) == 50);
#endif

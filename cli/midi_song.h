// What the midi subcommands say about a Standard MIDI File that the MIDI library could not
// read (the library's verdict), or reads but cannot time, and about a MIDI output that cannot
// play.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "midi/load_verdict.h"
#include "midi/song.h"
#include "platform/devices/midi_out.h"

namespace hl::cli {

using hl::midi::unreadable_reason;

// A division with its top bit set counts SMPTE frames, which the song's times cannot follow.
inline std::optional<std::string> unsupported_timing(uint16_t division) {
    if (!(division & 0x8000)) return std::nullopt;
    const int frames = -static_cast<int8_t>(division >> 8);
    char text[128];
    std::snprintf(text, sizeof text,
                  "SMPTE time division (%d frames per second, %u ticks per frame) is not supported; "
                  "only ticks per quarter note are",
                  frames, division & 0xFFu);
    return text;
}

// Why MIDI output `device` (-1: the MIDI mapper) cannot be opened, or nothing when it can.
inline std::optional<std::string> output_problem(int device) {
    HMIDIOUT handle = 0;
    const uint16_t id = device == -1 ? MIDI_MAPPER : static_cast<uint16_t>(device);
    const MMRESULT result = midiOutOpen(&handle, id, nullptr, 0, 0);
    if (result == MMSYSERR_NOERROR) {
        midiOutClose(handle);
        return std::nullopt;
    }
    const bool synthesizer = device <= 0;
    switch (result) {
    case MMSYSERR_NODRIVER: return "no sound output: the built-in synthesizer found no audio output to play through";
    case MIDIERR_NODEVICE:
        if (synthesizer) return "the built-in synthesizer has no sound font (install one, or set HARBORLARK_SOUNDFONT)";
        [[fallthrough]];
    case MMSYSERR_BADDEVICEID: return "there is no MIDI output device " + std::to_string(device);
    case MIDIERR_NOTREADY:
    case MMSYSERR_ALLOCATED: return "MIDI output device " + std::to_string(device) + " is busy";
    case MMSYSERR_NOMEM: return "out of memory";
    default:
        return "MIDI output device " + std::to_string(device) + " cannot be opened (error " + std::to_string(result) +
               ")";
    }
}

}  // namespace hl::cli

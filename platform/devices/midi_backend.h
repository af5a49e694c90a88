// What a MIDI backend provides: output devices and their open ports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/devices/midi_out.h"

namespace hl::devices {

// A short message taken apart: status, then its data bytes.
struct ShortMessage {
    uint8_t bytes[3];
    uint8_t size;  // 1 to 3
};

class MidiPort {
public:
    virtual ~MidiPort() = default;
    // message as midiOutShortMsg got it; short its parsed form.
    virtual MMRESULT send(uint32_t message, const ShortMessage &parsed) = 0;
    // By default: sustain off and all notes off on every channel.
    virtual MMRESULT reset();
    virtual MMRESULT cache_patches(uint16_t bank, uint16_t *patches, uint16_t flags) = 0;
};

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    virtual uint16_t output_count() = 0;
    // device: 0 .. output_count() - 1, or MIDI_MAPPER.
    virtual MMRESULT output_caps(uint16_t device, MIDIOUTCAPS &caps) = 0;
    virtual MMRESULT open(uint16_t device, std::unique_ptr<MidiPort> &port) = 0;
    virtual uint16_t input_count() = 0;
};

// HARBORLARK_MIDI at first use, unless a test made capture current.
MidiBackend &midi_backend();
void use_midi_backend(MidiBackend &backend);
void use_midi_backend_from_environment();
MidiBackend &system_midi_backend();
MidiBackend &capture_midi_backend();

// Fills caps with a name cut to 31 characters.
void fill_midi_caps(MIDIOUTCAPS &caps, const std::string &name, uint16_t technology, uint32_t support);

}  // namespace hl::devices

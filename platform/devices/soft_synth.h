// The built-in General MIDI synthesizer: FluidSynth with a sound font, playing
// through FluidSynth's own audio driver to the default output.
#pragma once

#include <memory>
#include <string>

#include "platform/devices/midi_backend.h"

namespace hl::devices {

inline constexpr const char *soft_synth_name = "Harborlark Synthesizer";

// The sound font to use: HARBORLARK_SOUNDFONT, else the first General MIDI
// font in Debian's places; empty when there is none.
std::string find_sound_font();

// A port on the one synthesizer, which exists while any port is open.
MMRESULT open_soft_synth(std::unique_ptr<MidiPort> &port);

}  // namespace hl::devices

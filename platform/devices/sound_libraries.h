// PortAudio and RtMidi look for every sound system the machine might have. Where the
// ALSA hardware or a JACK server is missing, their libraries would print complaints on
// stderr (and JACK would try to start a server of its own); this routes the messages to
// the trace and leaves servers to the user.
#pragma once

namespace hl::devices {

// Call before the first PortAudio or RtMidi use; later calls do nothing.
void quiet_sound_libraries();

// Whether a JACK server answers (never starts one).
bool jack_server_running();

}  // namespace hl::devices

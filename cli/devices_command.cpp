// harborlark devices: the wave input, wave output and MIDI output devices with
// their numbers and names.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "platform/devices/midi_out.h"
#include "platform/devices/wave.h"

namespace hl::cli {
namespace {

std::string name_of(const char (&field)[32]) { return std::string(field, strnlen(field, sizeof field)); }

int list() {
    const uint16_t inputs = waveInGetNumDevs();
    std::printf("wave input devices: %u\n", inputs);
    // The platform names no input device; input 0 is the system's default source.
    for (uint16_t i = 0; i < inputs; ++i) std::printf("  %u: %s\n", i, i == 0 ? "default input" : "input");
    const uint16_t outputs = waveOutGetNumDevs();
    std::printf("wave output devices: %u\n", outputs);
    for (uint16_t i = 0; i < outputs; ++i) {
        WAVEOUTCAPS caps{};
        const bool known = waveOutGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR;
        std::printf("  %u: %s\n", i, known ? name_of(caps.szPname).c_str() : "(unavailable)");
    }
    const uint16_t midi = midiOutGetNumDevs();
    std::printf("MIDI output devices: %u\n", midi);
    for (uint16_t i = 0; i < midi; ++i) {
        MIDIOUTCAPS caps{};
        const bool known = midiOutGetDevCaps(i, &caps, sizeof caps) == MMSYSERR_NOERROR;
        std::printf("  %u: %s\n", i, known ? name_of(caps.szPname).c_str() : "(unavailable)");
    }
    return EXIT_OK;
}

}  // namespace

void add_devices_command(CLI::App &app, int &status) {
    auto *command = app.add_subcommand("devices", "List the wave input, wave output and MIDI output devices");
    command->callback([&status] { status = list(); });
}

}  // namespace hl::cli

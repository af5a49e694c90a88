// The capture MIDI backend (HARBORLARK_MIDI=capture), for tests: every call that
// reaches a device is recorded with the device and the platform clock's time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/test_hooks.h"
#include "platform/types.h"

namespace hl::devices::midi_capture {

struct Device {
    std::string name = "Capture MIDI Device";
    bool caches_patches = false;
    bool fails_to_open = false;
};

struct Config {
    // Device 0 stands for the built-in synthesizer, so it caches patches; the
    // MIDI mapper (-1) is device 0.
    std::vector<Device> outputs{Device{"Capture Synthesizer", true, false}};
    uint16_t inputs = 1;  // what midiInGetNumDevs reports
};

struct Event {
    enum class Kind { open, short_message, reset, cache_patches, close } kind;
    uint16_t device;                // the device number the handle was opened with (0xFFFF: mapper)
    uint32_t time_ms;               // timeGetTime() when it arrived
    uint32_t message = 0;           // short_message: the packed message
    uint16_t bank = 0;              // cache_patches
    uint16_t flags = 0;             // cache_patches
    std::vector<uint16_t> patches;  // cache_patches: the 128 channel masks
    bool operator==(const Event &) const = default;
};

// Makes capture the process's MIDI backend, whatever HARBORLARK_MIDI says,
// replaces the devices and forgets every recorded event. Configure between tests,
// with every device closed.
HL_TEST_API void configure(const Config &config);
// Hands MIDI output back to the backend HARBORLARK_MIDI names.
HL_TEST_API void release();
HL_TEST_API std::vector<Event> events();
HL_TEST_API void clear();

}  // namespace hl::devices::midi_capture

// The in-process wave backend (HARBORLARK_AUDIO=virtual), for tests.
//
// It runs on the platform clock: an output consumes, and an input fills, as many
// bytes as the clock's advance is worth at the open format's byte rate. Inputs
// play the configured source; outputs keep what they were given: every byte
// once a test has called configure(), else the last kPlayedTail bytes, so that a
// program left running on this backend does not grow without bound.
// HARBORLARK_AUDIO_INPUT sets the source of a process: "silence", "tone:HZ" or
// the path of a WAV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/records.h"
#include "common/test_hooks.h"
#include "platform/types.h"

namespace hl::devices::virtual_wave {

struct Format {
    uint32_t samples_per_sec;
    uint16_t channels;
    uint16_t bits_per_sample;
    bool operator==(const Format &) const = default;
};

struct Device {
    std::string name = "Virtual Wave Device";
    std::vector<Format> accepts;  // empty: every 8- or 16-bit PCM format of 1 or 2 channels
    bool volume = true;           // offers volume control
    bool fails_to_open = false;   // every open fails with MMSYSERR_ALLOCATED
    uint32_t burst_ms = 0;        // an input delivers in bursts this long, each at its end; 0 as it goes
};

inline constexpr std::size_t kPlayedTail = std::size_t{4} << 20;

struct Config {
    std::vector<Device> inputs{Device{}};
    std::vector<Device> outputs{Device{}};
    std::size_t played_kept = SIZE_MAX;  // bytes of each output's sound kept, the last ones
};

struct Source {
    enum class Kind { silence, tone, pcm } kind = Kind::silence;
    double tone_hz = 0;
    PcmWaveFormat format{};    // of pcm
    std::vector<uint8_t> pcm;  // played once, then silence
};
HL_TEST_API Source silence();
HL_TEST_API Source tone(double hz);  // a sine at half of full scale
// The samples of a PCM WAV file; throws std::runtime_error when it cannot be read.
HL_TEST_API Source wav_file(const std::string &path);

// Makes this backend the process's wave backend, whatever HARBORLARK_AUDIO says,
// replaces every device and forgets what outputs kept. Configure between tests,
// with every device closed.
HL_TEST_API void configure(const Config &config);
HL_TEST_API void set_input_source(Source source);
// Hands the wave devices back to the backend HARBORLARK_AUDIO names.
HL_TEST_API void release();

// What an output device was given since configure(): the format of its last
// open, and the bytes written to it (all, or the last played_kept), in play
// order (loops repeated).
struct Played {
    PcmWaveFormat format{};
    std::vector<uint8_t> bytes;
};
HL_TEST_API Played played(uint16_t output_device);
HL_TEST_API uint32_t volume(uint16_t output_device);
// Output capability reads (waveOutGetDevCaps) since configure().
HL_TEST_API unsigned output_caps_reads();

// The device goes away: open handles fail from now on, and their pending buffers
// are marked done.
HL_TEST_API void unplug_input(uint16_t device);
HL_TEST_API void unplug_output(uint16_t device);

// Brings every open device up to the platform clock's time. The devices do this
// themselves as the clock advances; a test calls it when it reads the clock
// itself.
HL_TEST_API void update();

}  // namespace hl::devices::virtual_wave

// CPU time per second of sound recorded or played by the engine, on the virtual wave device
// with the manual clock, so only the engine's own work (and the codecs') is measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/hlsound.h"
#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"
#include "platform/messages.h"

namespace {

namespace vw = hl::devices::virtual_wave;
constexpr int kSeconds = 10;

// Called at the start of each benchmark, before any recorder or player exists. The manual clock
// starts at 0 and moves only when advance_clock is called, so ten seconds of sound need not take
// ten seconds to run.
void use_virtual_device() {
    setenv("HARBORLARK_AUDIO", "virtual", 1);
    setenv("HARBORLARK_DATA_DIR", HL_BUILD_DIR "/data", 1);
    vw::configure(vw::Config{});
    vw::set_input_source(vw::tone(440));
    hl::platform::use_manual_clock(0);
}

// Empties the message queue without dispatching. PM_REMOVE is essential: without it the same
// message would be found again and the loop would not end.
void drain_messages() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {}
}

void set(uint16_t handle, uint16_t type, int32_t value) {
    RecorderParameter p{};
    p.type = type;
    p.value = value;
    VIRT_REC_SET_PARAM(handle, &p);
}

// Records kSeconds and returns the recorder, its recording still in its temporary file.
uint16_t record(uint16_t kind, int quality) {
    // The caller owns the returned recorder and must delete it.
    uint16_t recorder = VIRT_WAV_REC_NEW(0, 0, kind);
    set(recorder, PARAM_TIME_LIMIT, kSeconds * 1000);
    if (kind == RECORDER_LBR) set(recorder, PARAM_QUALITY, quality);
    VIRT_REC_RECORD(recorder, 1);
    // Runs one second past the time limit (11000 ms for a 10000 ms recording), so the limit ends
    // the recording rather than the clock stopping short.
    hl::platform::advance_clock(kSeconds * 1000 + 1000);
    drain_messages();
    return recorder;
}

void per_audio_second(benchmark::State &state) {
    // The inverted rate gives CPU time divided by seconds of audio: 20 ms for an iteration of 10 s
    // is reported as 0.002 s.
    state.counters["per_audio_second"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RecordLbr(benchmark::State &state) {
    use_virtual_device();
    // Deleting the recorder is timed too, and keeps recordings from piling up over the iterations.
    for (auto _ : state) VIRT_WAV_REC_DELETE(record(RECORDER_LBR, static_cast<int>(state.range(0))));
    per_audio_second(state);
}
BENCHMARK(BM_RecordLbr)->Arg(1)->Arg(4)->ArgNames({"quality"})->Unit(benchmark::kMillisecond);

std::string scratch(const std::string &name) {
    // The process id keeps benchmarks running at the same time from sharing a file.
    return (std::filesystem::temp_directory_path() / ("hlsound-bench-" + std::to_string(getpid()) + name)).string();
}

// kSeconds of a tone in the recorder's format, saved as a file.
std::string recorded_file(uint16_t kind, const char *name) {
    uint16_t recorder = record(kind, 1);
    std::string file = scratch(name);
    MediaLocator target{SAVE_FILE, 0, file.data(), 0};
    // Save before deleting, since until then the sound exists only in the recorder's temporary
    // file.
    VIRT_REC_SAVE_AS(recorder, &target);
    VIRT_WAV_REC_DELETE(recorder);
    return file;
}

// kSeconds of MPEG-1 Layer II at 44100 Hz, 128 kbit/s stereo (silent frames).
std::string mp2_file() {
    std::string file = scratch(".mp2");
    std::ofstream out(file, std::ios::binary);
    // Rounds down: 441000 / 1152 gives 382 frames, slightly under 10 s.
    int frames = kSeconds * 44100 / 1152;
    for (int i = 0; i < frames; ++i) {
        bool padded = i % 3 == 1;
        // A padded frame is one byte longer, 418 instead of 417, and sets the padding bit in its
        // third header byte. The two must agree, or a decoder would look for the next header in
        // the wrong place.
        std::vector<char> frame(417 + (padded ? 1 : 0), 0);
        frame[0] = static_cast<char>(0xFF);
        frame[1] = static_cast<char>(0xFD);
        frame[2] = static_cast<char>(0x80 | (padded ? 0x02 : 0));
        frame[3] = 0x04;
        out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    }
    return file;
}

// Loads the sound once and replays it with the same player in each iteration, so loading is not
// timed. Takes over the file and removes it after the player is deleted.
void play(benchmark::State &state, const std::string &file) {
    MediaLocator source{SOURCE_FILE, 0, const_cast<char *>(file.c_str()), 0};
    uint16_t player = CREATE_PLAYER(0, 0, &source);
    if (player == 0 || VIRT_PLAY_LOAD(player, &source) != STATUS_OK) {
        state.SkipWithError("cannot load the sound");
        return;
    }
    for (auto _ : state) {
        vw::configure(vw::Config{});  // forget what the output kept
        VIRT_REC_PLAY(player, 1);
        // The extra second lets the ten-second sound finish inside its own iteration.
        hl::platform::advance_clock(kSeconds * 1000 + 1000);
        drain_messages();
    }
    per_audio_second(state);
    VIRT_WAV_REC_DELETE(player);
    std::filesystem::remove(file);
}

void BM_PlayWav(benchmark::State &state) {
    use_virtual_device();
    play(state, recorded_file(RECORDER_WAV, ".wav"));
}
BENCHMARK(BM_PlayWav)->Unit(benchmark::kMillisecond);

void BM_PlayLbr(benchmark::State &state) {
    use_virtual_device();
    play(state, recorded_file(RECORDER_LBR, ".lbr"));
}
BENCHMARK(BM_PlayLbr)->Unit(benchmark::kMillisecond);

void BM_PlayMpeg(benchmark::State &state) {
    use_virtual_device();
    play(state, mp2_file());
}
BENCHMARK(BM_PlayMpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

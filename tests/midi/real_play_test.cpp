// A song played through the built-in synthesizer into the private PulseAudio
// server that scripts/test starts, heard on its monitor. Without the server this
// test fails.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "midi/c_interface.h"
#include "platform/messages.h"
#include "tests/midi/playback_fixtures.h"
#include "tests/platform/devices/wave_buffer.h"

using namespace std::chrono_literals;

namespace {

TEST(RealMidiPlay, ASongOnTheBuiltInSynthesizerIsHeardOnTheMonitor) {
    const char *server = std::getenv("PULSE_SERVER");
    // The second test matters because a variable that is set but empty would otherwise pass as a
    // server name.
    ASSERT_TRUE(server && *server) << "no PulseAudio server: PULSE_SERVER is not set. Run the tests with "
                                      "scripts/test, which starts private servers (scripts/sound-servers).";
    ASSERT_GT(waveInGetNumDevs(), 0) << "no wave input device: is the PulseAudio server up?";
    std::vector<std::unique_ptr<hl::test::WaveBuffer>> buffers;
    // Twelve buffers of 250 ms record 3 s, twice the length of the chord. Each one sits behind a
    // pointer because its header's address is handed to the device and must not move when the
    // vector grows.
    for (int i = 0; i < 12; ++i) buffers.push_back(std::make_unique<hl::test::WaveBuffer>(4000));  // 250 ms each
    HWAVEIN in = 0;
    ASSERT_EQ(waveInOpen(&in, 0, &hl::test::voice_format, nullptr, 0, 0), MMSYSERR_NOERROR);
    for (auto &b : buffers) {
        waveInPrepareHeader(in, &b->header, sizeof(WAVEHDR));
        waveInAddBuffer(in, &b->header, sizeof(WAVEHDR));
    }
    // Recording runs before the song is even loaded, so the attack of the chord cannot be missed.
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);

    // A piano chord held for 1.5 s, at 1 ms a tick.
    const auto file = hl::midi::test::song_file(
        {{{0, {0xC0, 0}}, {0, {0x90, 60, 110}}, {0, {0x90, 64, 110}}, {1500, {0x80, 60, 0}}, {1500, {0x80, 64, 0}}}});
    const uint16_t song = MIDIOPENFILE(file.data(), static_cast<uint32_t>(file.size()), 1);
    ASSERT_NE(song, 0);
    ASSERT_EQ(MIDISETOUTDEVICE(song, 0), 1);
    ASSERT_EQ(MIDIPLAY(song, 0, 0, 0, 0xFFFFFFFF, 0), 1) << "the synthesizer did not open (no sound font?)";
    MSG msg;
    while (MIDIISPLAYING() && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);

    // Buffers fill in the order they were queued, so the last one being done means all are. The
    // deadline ends the wait if the device stalls.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!buffers.back()->done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // Buffers still queued come back here, which has to happen before their headers are
    // unprepared.
    waveInReset(in);
    double loudest = 0;
    for (auto &b : buffers) {
        const auto samples = b->samples();
        double sum = 0;
        for (int16_t x : samples) sum += double(x) * x;
        // The loudness is the root mean square of one buffer, and the loudest buffer counts, so
        // silence around the chord does not dilute it.
        if (!samples.empty()) loudest = std::max(loudest, std::sqrt(sum / static_cast<double>(samples.size())));
        waveInUnprepareHeader(in, &b->header, sizeof(WAVEHDR));
    }
    waveInClose(in);
    MIDIDESTROYPLAYBACKWINDOW(song);
    MIDICLOSEALL();
    EXPECT_GT(loudest, 300) << "nothing the song played reached the monitor";
}

}  // namespace

// The virtual wave backend on the manual clock: the contract every caller of
// the wave devices relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"
#include "platform/devices/wave.h"
#include "tests/platform/devices/wave_buffer.h"
#include "tests/support/riff.h"
#include "tests/support/scratch_dir.h"

namespace vw = hl::devices::virtual_wave;
using hl::test::voice_format;
using hl::test::WaveBuffer;

namespace {

// Gives each test the default virtual devices, a silent input and a clock that stands at 1000 ms
// until the test moves it. Buffers therefore complete at exact times and no test has to sleep.
class VirtualWave : public testing::Test {
protected:
    void SetUp() override {
        hl::platform::use_manual_clock(1000);
        vw::configure(vw::Config{});
        vw::set_input_source(vw::silence());
    }
    void TearDown() override {
        // The virtual devices are released while the manual clock is still in force.
        vw::release();
        hl::platform::use_system_clock();
    }

    // EXPECT is used because a function that returns a value cannot use ASSERT; if the open fails,
    // the caller gets handle 0.
    HWAVEOUT open_output(uint16_t device = 0) {
        HWAVEOUT out = 0;
        EXPECT_EQ(waveOutOpen(&out, device, &voice_format, nullptr, 0, 0), MMSYSERR_NOERROR);
        return out;
    }
    // A header must be prepared before it is written. The buffer stays in the device's hands
    // afterwards, so the caller keeps it alive until it is done.
    static void write(HWAVEOUT out, WaveBuffer &buffer) {
        ASSERT_EQ(waveOutPrepareHeader(out, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &buffer.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
};

// 1600 bytes are 100 ms of voice_format.
TEST_F(VirtualWave, OutputCompletesBuffersInOrderAsTheClockPlaysThem) {
    HWAVEOUT out = open_output();
    // The fill values 1, 2 and 3 show later whose bytes were played where. Together the buffers
    // are 4000 bytes, or 250 ms.
    WaveBuffer a(1600, 1), b(1600, 2), c(800, 3);
    write(out, a);
    write(out, b);
    write(out, c);
    hl::platform::advance_clock(99);
    EXPECT_FALSE(a.done());
    hl::platform::advance_clock(1);
    EXPECT_TRUE(a.done());
    EXPECT_FALSE(b.done());
    // The clock is now 250 ms past the writes: b was due at 200 ms and c, half as long, at 250 ms.
    hl::platform::advance_clock(150);
    EXPECT_TRUE(b.done());
    EXPECT_TRUE(c.done());

    MMTIME time{TIME_MS, {}};
    ASSERT_EQ(waveOutGetPosition(out, &time, sizeof time), MMSYSERR_NOERROR);
    EXPECT_EQ(time.u.ms, 250u);
    // For a type it does not support, the device answers in bytes and changes wType to say so. A
    // caller has to look at wType before it reads the union.
    time.wType = 0x10;  // a format wave devices do not keep
    ASSERT_EQ(waveOutGetPosition(out, &time, sizeof time), MMSYSERR_NOERROR);
    EXPECT_EQ(time.wType, TIME_BYTES);
    EXPECT_EQ(time.u.cb, 4000u);

    const vw::Played played = vw::played(0);
    ASSERT_EQ(played.bytes.size(), 4000u);
    EXPECT_EQ(played.bytes[0], 1);
    // Byte 1600 is the first of b, and 3999 the last of c.
    EXPECT_EQ(played.bytes[1600], 2);
    EXPECT_EQ(played.bytes[3999], 3);
    EXPECT_EQ(played.format.samples_per_sec, 8000u);
    for (WaveBuffer *buffer : {&a, &b, &c})
        EXPECT_EQ(waveOutUnprepareHeader(out, &buffer->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(VirtualWave, AnOutputKeepsOnlyTheTailItIsAskedFor) {
    vw::Config config;
    config.played_kept = 1000;
    vw::configure(config);
    HWAVEOUT out = open_output();
    std::vector<std::unique_ptr<WaveBuffer>> buffers;
    for (uint8_t n = 1; n <= 5; ++n) {
        buffers.push_back(std::make_unique<WaveBuffer>(1600, n));
        write(out, *buffers.back());
    }
    hl::platform::advance_clock(500);
    const vw::Played played = vw::played(0);
    ASSERT_EQ(played.bytes.size(), 1000u);
    EXPECT_EQ(played.bytes.front(), 5);
    EXPECT_EQ(played.bytes.back(), 5);
    waveOutReset(out);
    for (auto &buffer : buffers) waveOutUnprepareHeader(out, &buffer->header, sizeof(WAVEHDR));
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(VirtualWave, PausedOutputQueuesAndRestartPlaysFromThenOn) {
    HWAVEOUT out = open_output();
    ASSERT_EQ(waveOutPause(out), MMSYSERR_NOERROR);
    WaveBuffer a(1600);
    write(out, a);
    // Paused time does not count as playing time: the full 100 ms are still to come after the
    // restart.
    hl::platform::advance_clock(500);
    EXPECT_FALSE(a.done());
    EXPECT_TRUE(vw::played(0).bytes.empty());
    ASSERT_EQ(waveOutRestart(out), MMSYSERR_NOERROR);
    hl::platform::advance_clock(99);
    EXPECT_FALSE(a.done());
    hl::platform::advance_clock(1);
    EXPECT_TRUE(a.done());
    waveOutUnprepareHeader(out, &a.header, sizeof(WAVEHDR));
    waveOutClose(out);
}

TEST_F(VirtualWave, ABufferWrittenAfterASilencePlaysFromItsWrite) {
    HWAVEOUT out = open_output();
    // The 1600 bytes must last from the write, at 1000 ms, to 1100 ms. If playing time ran on from
    // the open, the buffer would be done as soon as it was written.
    hl::platform::advance_clock(1000);  // starved: time passes without sound
    WaveBuffer a(1600);
    write(out, a);
    hl::platform::advance_clock(50);
    EXPECT_FALSE(a.done());
    hl::platform::advance_clock(50);
    EXPECT_TRUE(a.done());
    waveOutUnprepareHeader(out, &a.header, sizeof(WAVEHDR));
    waveOutClose(out);
}

TEST_F(VirtualWave, ResetMarksEveryPendingBufferDoneAtOnce) {
    HWAVEOUT out = open_output();
    WaveBuffer a(1600), b(1600);
    write(out, a);
    write(out, b);
    // Half of a has been played, which is 800 bytes.
    hl::platform::advance_clock(50);
    // Still in the device's hands: neither freed nor closed.
    EXPECT_EQ(waveOutUnprepareHeader(out, &a.header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_TRUE(a.done());
    EXPECT_TRUE(b.done());
    // The reset completes both buffers but does not play them, so only the 800 bytes from before
    // it were heard. The position, in contrast, goes back to 0.
    EXPECT_EQ(vw::played(0).bytes.size(), 800u);
    MMTIME time{TIME_BYTES, {}};
    waveOutGetPosition(out, &time, sizeof time);
    EXPECT_EQ(time.u.cb, 0u);
    EXPECT_EQ(waveOutUnprepareHeader(out, &a.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutUnprepareHeader(out, &b.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(VirtualWave, HeadersMustBePreparedAndHandlesOpen) {
    HWAVEOUT out = open_output();
    WaveBuffer a(1600);
    EXPECT_EQ(waveOutWrite(out, &a.header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    // A size of 4 is too small for a WAVEHDR and is refused, so the header remains unprepared.
    EXPECT_EQ(waveOutPrepareHeader(out, &a.header, 4), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    // The first close ended the handle, and each later use of it is an error, even with a header
    // that is itself unprepared.
    EXPECT_EQ(waveOutClose(out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(out, &a.header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
    HWAVEIN in = 0;
    EXPECT_EQ(waveInOpen(&in, 5, &voice_format, nullptr, 0, 0), MMSYSERR_BADDEVICEID);
}

TEST_F(VirtualWave, DevicesRefuseFormatsFailToOpenAndTheMapperFindsOneThatOpens) {
    vw::Device stereo_only;
    // A device with a list takes only the formats on it, here 44.1 kHz stereo with 16 bits. The
    // others leave the list empty and take all standard formats.
    stereo_only.accepts = {{44100, 2, 16}};
    vw::Device broken;
    broken.fails_to_open = true;
    vw::Device plain;
    plain.volume = false;
    // The first list holds the inputs and the second the outputs, so there are no inputs and the
    // outputs are numbered 0 to 2 in this order.
    vw::configure(vw::Config{{}, {stereo_only, broken, plain}});

    ASSERT_EQ(waveOutGetNumDevs(), 3);
    EXPECT_EQ(waveInGetNumDevs(), 0);
    HWAVEOUT out = 0;
    EXPECT_EQ(waveOutOpen(&out, 0, &voice_format, nullptr, 0, 0), WAVERR_BADFORMAT);
    // A query opens nothing and therefore needs no place for a handle; it only tells whether the
    // format would be taken.
    EXPECT_EQ(waveOutOpen(nullptr, 0, &voice_format, nullptr, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT);
    const PcmWaveFormat cd = hl::test::pcm_format(44100, 2, 16);
    EXPECT_EQ(waveOutOpen(nullptr, 0, &cd, nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutOpen(&out, 1, &voice_format, nullptr, 0, 0), MMSYSERR_ALLOCATED);
    EXPECT_EQ(out, 0);
    HWAVEIN in = 0;
    // With no input at all the answer is MMSYSERR_NODRIVER, not the bad device id given for a
    // number beyond the existing inputs.
    EXPECT_EQ(waveInOpen(&in, 0, &voice_format, nullptr, 0, 0), MMSYSERR_NODRIVER);

    WAVEOUTCAPS caps{};
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    // One accepted format gives exactly one capability bit, while the device that takes everything
    // reports all twelve.
    EXPECT_EQ(uint32_t{caps.dwFormats}, uint32_t{WAVE_FORMAT_4S16});
    EXPECT_EQ(caps.dwSupport & WAVECAPS_VOLUME, uint32_t{WAVECAPS_VOLUME});
    ASSERT_EQ(waveOutGetDevCaps(2, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(uint32_t{caps.dwFormats}, 0xFFFu);
    EXPECT_EQ(caps.dwSupport & WAVECAPS_VOLUME, 0u);
    uint32_t volume = 0;
    EXPECT_EQ(waveOutSetVolume(2, 0x80008000), MMSYSERR_NOTSUPPORTED);
    // The low word is the left channel and the high word the right, so different halves would show
    // if they were swapped.
    EXPECT_EQ(waveOutSetVolume(0, 0x40002000), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutGetVolume(0, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x40002000u);

    // A format no PCM device takes is refused before any device is asked.
    PcmWaveFormat odd = voice_format;
    // Mono with 16 bits needs 2 bytes a frame, so 3 contradicts the other fields.
    odd.block_align = 3;
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &odd, nullptr, 0, 0), WAVERR_BADFORMAT);

    // The mapper tries the outputs in turn: 0 refuses the format, 1 fails to open, and 2 takes it.
    // The 160 bytes written next, 10 ms of sound, therefore turn up on device 2.
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &voice_format, nullptr, 0, 0), MMSYSERR_NOERROR);
    WaveBuffer a(160, 7);
    write(out, a);
    hl::platform::advance_clock(10);
    EXPECT_TRUE(a.done());
    EXPECT_EQ(vw::played(2).bytes.size(), 160u);
    waveOutUnprepareHeader(out, &a.header, sizeof(WAVEHDR));
    waveOutClose(out);
}

TEST_F(VirtualWave, InputCapsNameTheDeviceAndTheFormatsItTakes) {
    vw::Device microphone;
    microphone.name = "Virtual Microphone";
    // The capability bits begin at 11.025 kHz, so the 8 kHz entry has none. The other two become
    // WAVE_FORMAT_1M16 and WAVE_FORMAT_2M08. As all three are mono, wChannels is 1.
    microphone.accepts = {{8000, 1, 16}, {11025, 1, 16}, {22050, 1, 8}};
    vw::Device any;
    any.name = "An input whose name is longer than thirty-one characters";
    vw::configure(vw::Config{{microphone, any}, {}});

    WAVEINCAPS caps{};
    ASSERT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Virtual Microphone");
    EXPECT_EQ(uint32_t{caps.dwFormats}, uint32_t{WAVE_FORMAT_1M16 | WAVE_FORMAT_2M08});
    EXPECT_EQ(caps.wChannels, 1);
    WAVEINCAPS mapped{};
    // The mapper answers with the name of the first input.
    ASSERT_EQ(waveInGetDevCaps(WAVE_MAPPER, &mapped, sizeof mapped), MMSYSERR_NOERROR);
    EXPECT_STREQ(mapped.szPname, "Virtual Microphone");

    ASSERT_EQ(waveInGetDevCaps(1, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(std::string(caps.szPname), std::string(any.name, 0, 31));
    EXPECT_EQ(uint32_t{caps.dwFormats}, 0xFFFu);
    EXPECT_EQ(caps.wChannels, 2);

    // A short record gets only its first bytes.
    WAVEINCAPS partial;
    // The fill pattern shows which bytes the call leaves untouched.
    std::memset(&partial, 0xAB, sizeof partial);
    // Six bytes reach to the end of vDriverVersion and stop before szPname, so the name keeps its
    // 0xAB.
    ASSERT_EQ(waveInGetDevCaps(0, &partial, 6), MMSYSERR_NOERROR);
    EXPECT_EQ(partial.vDriverVersion, 0x0100);
    EXPECT_EQ(static_cast<uint8_t>(partial.szPname[0]), 0xAB);

    EXPECT_EQ(waveInGetDevCaps(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveInGetDevCaps(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
    // Without inputs a plain number is a bad device id, but the mapper reports that there is no
    // driver.
    vw::configure(vw::Config{{}, {vw::Device{}}});
    EXPECT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveInGetDevCaps(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NODRIVER);
}

TEST_F(VirtualWave, ADeviceThatGoesAwayCompletesItsBuffersAndFailsFromThenOn) {
    HWAVEOUT out = open_output();
    WaveBuffer a(1600), b(1600);
    write(out, a);
    write(out, b);
    // Both buffers complete at once, although the clock has not moved, so a caller waiting for
    // them is not left hanging.
    vw::unplug_output(0);
    EXPECT_TRUE(a.done());
    EXPECT_TRUE(b.done());
    // Preparing the header anew makes sure the write below fails because the device is gone and
    // not because of the header's state.
    waveOutUnprepareHeader(out, &a.header, sizeof(WAVEHDR));
    waveOutPrepareHeader(out, &a.header, sizeof(WAVEHDR));
    EXPECT_EQ(waveOutWrite(out, &a.header, sizeof(WAVEHDR)), MMSYSERR_NODRIVER);
    waveOutUnprepareHeader(out, &a.header, sizeof(WAVEHDR));
    waveOutUnprepareHeader(out, &b.header, sizeof(WAVEHDR));
    // A handle to a missing device can still be closed, but the device cannot be opened again.
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutOpen(&out, 0, &voice_format, nullptr, 0, 0), MMSYSERR_NODRIVER);
}

TEST_F(VirtualWave, ALoopPlaysItsBuffersAgainUntilBroken) {
    HWAVEOUT out = open_output();
    WaveBuffer a(160, 1), b(160, 2), after(160, 3);
    // The loop runs from the header with the begin flag to the one with the end flag, and the
    // first carries the count. One pass of a and b is 320 bytes or 20 ms, so ten passes would take
    // 200 ms.
    a.header.dwFlags = WHDR_BEGINLOOP;
    a.header.dwLoops = 10;
    b.header.dwFlags = WHDR_ENDLOOP;
    write(out, a);
    write(out, b);
    write(out, after);
    hl::platform::advance_clock(50);  // 2 passes of the loop
    EXPECT_FALSE(a.done());
    // At 50 ms two passes are over and the third is half done. Breaking the loop lets that pass
    // finish at 60 ms, and the last buffer then ends at 70 ms.
    ASSERT_EQ(waveOutBreakLoop(out), MMSYSERR_NOERROR);
    // This is 150 ms after the writes. Unbroken, the loop would still be running and a would not
    // be done.
    hl::platform::advance_clock(100);
    EXPECT_TRUE(a.done());
    EXPECT_TRUE(after.done());
    const std::vector<uint8_t> &bytes = vw::played(0).bytes;
    ASSERT_EQ(bytes.size(), 160u * 2 * 3 + 160);  // the pass under way finished, then after
    // Byte 320 begins the second pass, so it comes from a again. Byte 960 follows three passes of
    // 320 and is the first of the last buffer.
    EXPECT_EQ(bytes[320], 1);
    EXPECT_EQ(bytes[960], 3);
    waveOutClose(out);
}

// The instance value is the address of the test's vector, passed to waveOutOpen. The header
// parameter is compared only for WOM_DONE, where it names the finished buffer.
void note_done(uint16_t, uint16_t message, uintptr_t instance, uintptr_t header, uintptr_t) {
    auto *seen = reinterpret_cast<std::vector<std::pair<uint16_t, WAVEHDR *>> *>(instance);
    seen->emplace_back(message, reinterpret_cast<WAVEHDR *>(header));
}

TEST_F(VirtualWave, TheCompletionCallbackHearsOpenDoneAndClose) {
    // The vector must outlive the handle, since closing also calls back.
    std::vector<std::pair<uint16_t, WAVEHDR *>> seen;
    HWAVEOUT out = 0;
    ASSERT_EQ(waveOutOpen(&out, 0, &voice_format, note_done, reinterpret_cast<uintptr_t>(&seen), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    WaveBuffer a(160);
    write(out, a);
    // 160 bytes last 10 ms, so this step completes the buffer and the close below is not refused
    // as still playing.
    hl::platform::advance_clock(10);
    waveOutClose(out);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, WOM_OPEN);
    EXPECT_EQ(seen[1], std::make_pair(uint16_t{WOM_DONE}, &a.header));
    EXPECT_EQ(seen[2].first, WOM_CLOSE);
}

// The result is divided by the number of samples, so there must be at least one.
double tone_power(const std::vector<int16_t> &samples, double hz, double rate) {
    // Goertzel: the power of one frequency.
    const double k = 2 * std::cos(2 * M_PI * hz / rate);
    double s1 = 0, s2 = 0;
    for (int16_t x : samples) {
        const double s = x + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / samples.size();
}

TEST_F(VirtualWave, InputRecordsItsSourceIntoBuffersAfterTheStart) {
    vw::set_input_source(vw::tone(1000));
    HWAVEIN in = 0;
    ASSERT_EQ(waveInOpen(&in, 0, &voice_format, nullptr, 0, 0), MMSYSERR_NOERROR);
    WaveBuffer a(1600), b(1600);
    for (WaveBuffer *buffer : {&a, &b}) {
        ASSERT_EQ(waveInPrepareHeader(in, &buffer->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(in, &buffer->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // Buffers queued before the start wait without being filled, however much time passes.
    hl::platform::advance_clock(300);  // not started: nothing recorded
    EXPECT_FALSE(a.done());
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    hl::platform::advance_clock(100);
    ASSERT_TRUE(a.done());
    EXPECT_EQ(a.header.dwBytesRecorded, 1600u);
    const auto samples = a.samples();
    // 800 samples are 100 ms, which hold 100 whole cycles of 1000 Hz and 150 of 1500 Hz. With
    // whole cycles hardly any of the tone's power shows at the other frequency, so the large
    // factor is reachable.
    EXPECT_GT(tone_power(samples, 1000, 8000), 1000 * tone_power(samples, 1500, 8000));
    hl::platform::advance_clock(25);
    // 25 ms are 400 bytes. The reset hands back the partly filled buffer with that count, so a
    // reader must go by dwBytesRecorded and not by the buffer's length.
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(b.done());
    EXPECT_EQ(b.header.dwBytesRecorded, 400u);
    for (WaveBuffer *buffer : {&a, &b}) waveInUnprepareHeader(in, &buffer->header, sizeof(WAVEHDR));
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(VirtualWave, WavInputTakesTheSamplesOfFilesWhoseSizesOverstateThem) {
    const std::string dir = std::string(HL_TEST_DATA_DIR) + "/wav/";
    for (const auto &[name, samples] :
         {std::pair{"piped.wav", 1600u}, {"zero_sizes.wav", 1600u}, {"max_sizes.wav", 1600u}, {"cut.wav", 956u}}) {
        // Names the file in a failure message, as the same checks run for each one.
        SCOPED_TRACE(name);
        const vw::Source source = vw::wav_file(dir + name);
        EXPECT_EQ(source.format.samples_per_sec, 8000u);
        EXPECT_EQ(source.pcm.size(), samples);
    }
}

TEST_F(VirtualWave, InputPlaysAWavFileAndThenSilence) {
    const hl::testing::ScratchDir dir("hl-virtual");
    // 4 stereo 16-bit frames at 16 kHz; the device records 8 kHz mono.
    const std::string path =
        dir.write("input.wav", hl::testing::wav_image(hl::testing::wave_format(16000, 2, 16),
                                                      hl::testing::pcm_bytes({100, 300, -10, -10, 500, 700, 0, 0})));
    vw::set_input_source(vw::wav_file(path));
    // The source holds the samples since wav_file() returned, so the recording below works without
    // the file. Loading a missing file throws.
    std::filesystem::remove(path);
    EXPECT_THROW(vw::wav_file(path), std::runtime_error);

    HWAVEIN in = 0;
    ASSERT_EQ(waveInOpen(&in, 0, &voice_format, nullptr, 0, 0), MMSYSERR_NOERROR);
    // Room for four mono samples, which is half a millisecond, so a step of 1 ms fills it.
    WaveBuffer a(8);
    waveInPrepareHeader(in, &a.header, sizeof(WAVEHDR));
    waveInAddBuffer(in, &a.header, sizeof(WAVEHDR));
    waveInStart(in);
    hl::platform::advance_clock(1);
    ASSERT_TRUE(a.done());
    // Each stereo frame is averaged: 200, -10, 600, 0. Going from 16 to 8 kHz keeps every second
    // one, 200 and 600, and after the end of the file the input delivers zeros.
    EXPECT_EQ(a.samples(), (std::vector<int16_t>{200, 600, 0, 0}));
    waveInReset(in);
    waveInUnprepareHeader(in, &a.header, sizeof(WAVEHDR));
    waveInClose(in);
}

}  // namespace

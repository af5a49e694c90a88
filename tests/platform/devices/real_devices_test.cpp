// The real devices against the private PulseAudio and JACK servers that
// scripts/test starts (scripts/sound-servers). Without them these tests fail.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/midi_out.h"
#include "platform/devices/wave.h"
#include "platform/devices/wave_backend.h"
#include "tests/platform/devices/wave_buffer.h"

using hl::test::voice_format;
using hl::test::WaveBuffer;
using namespace std::chrono_literals;

extern char **environ;

namespace {

// A variable that is set but empty counts as no server.
bool have_server(const char *variable) {
    const char *value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Both arguments must be string literals, since they are joined to the text around them. The
// ASSERT inside returns from the enclosing function, so the macro belongs directly in a test body.
#define REQUIRE_SERVER(variable, what)                                       \
    ASSERT_TRUE(have_server(variable)) << "no " what " server: " variable    \
                                          " is not set. Run the tests with " \
                                          "scripts/test, which starts private servers (scripts/sound-servers)."

// The power of one frequency in the samples (Goertzel).
double power_at(const std::vector<int16_t> &samples, double hz) {
    // The coefficient fixes the frequency that is measured: 1000 Hz at 8000 samples a second gives
    // 2 * cos(pi / 4), about 1.414.
    const double k = 2 * std::cos(2 * M_PI * hz / voice_format.samples_per_sec);
    double s1 = 0, s2 = 0;
    for (int16_t x : samples) {
        const double s = x + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The last two states are enough to give the power. Dividing by the count needs at least one
    // sample; the caller checks rms() first, which is 0 for an empty part.
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / static_cast<double>(samples.size());
}

double rms(const std::vector<int16_t> &samples) {
    double sum = 0;
    for (int16_t x : samples) sum += double(x) * x;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Records from input device 0 in 250 ms buffers while play() runs, until every
// buffer is full.
class Recording {
public:
    // 4000 bytes are a quarter second at 16000 bytes a second. Each buffer is allocated on its own
    // because the device is given the address of its header, which must not move when the vector
    // grows.
    explicit Recording(int quarter_seconds) {
        for (int i = 0; i < quarter_seconds; ++i) buffers_.push_back(std::make_unique<WaveBuffer>(4000));
    }

    // Returns void because the ASSERT macros can only be used in such a function.
    void start() {
        ASSERT_GT(waveInGetNumDevs(), 0) << "no wave input device: is the PulseAudio server up?";
        ASSERT_EQ(waveInOpen(&in_, 0, &voice_format, nullptr, 0, 0), MMSYSERR_NOERROR);
        // All buffers are queued before the start, so the input has somewhere to record from its
        // first sample to the last quarter second.
        for (auto &b : buffers_) {
            ASSERT_EQ(waveInPrepareHeader(in_, &b->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            ASSERT_EQ(waveInAddBuffer(in_, &b->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(waveInStart(in_), MMSYSERR_NOERROR);
    }

    // Each quarter second's samples, once all are recorded (or after a timeout).
    std::vector<std::vector<int16_t>> finish() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Buffers are filled in the order they were added, so the last one being done means that
        // the others are too.
        while (!buffers_.back()->done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(buffers_.back()->done()) << "the input device stopped recording";
        // After a timeout this hands back the buffers still queued, which could otherwise be
        // neither unprepared nor closed over.
        waveInReset(in_);
        std::vector<std::vector<int16_t>> parts;
        for (auto &b : buffers_) {
            EXPECT_TRUE(b->done());
            parts.push_back(b->samples());
            waveInUnprepareHeader(in_, &b->header, sizeof(WAVEHDR));
        }
        EXPECT_EQ(waveInClose(in_), MMSYSERR_NOERROR);
        return parts;
    }

private:
    HWAVEIN in_ = 0;
    std::vector<std::unique_ptr<WaveBuffer>> buffers_;
};

TEST(RealDevices, ATonePlayedOnTheOutputIsRecordedFromTheInput) {
    REQUIRE_SERVER("PULSE_SERVER", "PulseAudio");
    ASSERT_GT(waveOutGetNumDevs(), 0) << "no wave output device: is the PulseAudio server up?";
    WAVEOUTCAPS caps{};
    ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_NE(caps.dwFormats & WAVE_FORMAT_1M16, 0u) << caps.szPname;

    // Twelve quarters are 3 s, which leaves 1 s around the 2 s tone for the delay of opening and
    // playing.
    Recording recording(12);
    // Recording begins before the output is opened, so the beginning of the tone is not missed.
    recording.start();
    HWAVEOUT out = 0;
    ASSERT_EQ(waveOutOpen(&out, 0, &voice_format, nullptr, 0, 0), MMSYSERR_NOERROR);
    // The device reads this memory while it plays, so the buffer has to live until its header is
    // unprepared.
    WaveBuffer tone(2 * 16000);  // 2 s of 1 kHz
    auto *samples = reinterpret_cast<int16_t *>(tone.data.data());
    // Two bytes a sample make 16000 samples. At 8000 a second one cycle takes 8 of them, and the
    // amplitude of 8000 gives an rms of about 5657.
    for (size_t i = 0; i < tone.data.size() / 2; ++i)
        samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 8000));
    ASSERT_EQ(waveOutPrepareHeader(out, &tone.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &tone.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    const auto parts = recording.finish();
    EXPECT_TRUE(tone.done());
    waveOutReset(out);
    waveOutUnprepareHeader(out, &tone.header, sizeof(WAVEHDR));
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

    // A quarter counts if it is loud and has over 100 times more power at 1000 Hz than at 1300 Hz,
    // so noise alone does not pass. Two seconds fill up to eight quarters; asking for four allows
    // for partly filled ones and stalls.
    int with_tone = 0;
    for (const auto &part : parts)
        if (rms(part) > 2000 && power_at(part, 1000) > 100 * power_at(part, 1300)) ++with_tone;
    EXPECT_GE(with_tone, 4) << "the 1 kHz tone was not found in the recording";
}

// Without HARBORLARK_AUDIO the server is used directly, with its own device names and
// every format, since it converts them.
bool server_backend() {
    const char *name = std::getenv("HARBORLARK_AUDIO");
    return name == nullptr || *name == '\0' || std::string(name) == "pulse";
}

TEST(RealDevices, AnAnsweringServerGivesItsDevicesWithTheirNames) {
    REQUIRE_SERVER("PULSE_SERVER", "PulseAudio");
    if (!server_backend()) GTEST_SKIP() << "another wave backend was chosen";
    WAVEOUTCAPS out{};
    ASSERT_EQ(waveOutGetDevCaps(0, &out, sizeof out), MMSYSERR_NOERROR);
    EXPECT_STREQ(out.szPname, "Harborlark-Sink");
    const uint32_t formats = out.dwFormats;  // the record is packed
    EXPECT_EQ(formats, 0xFFFu);
    WAVEINCAPS in{};
    ASSERT_EQ(waveInGetDevCaps(0, &in, sizeof in), MMSYSERR_NOERROR);
    EXPECT_STREQ(in.szPname, "Harborlark-Source");
    const uint16_t channels = in.wChannels;
    EXPECT_EQ(channels, 1);
}

// A device's format mask, read once for the whole device, says what asking for each format says.
TEST(RealDevices, CapabilityMasksAnswerAsEachFormatQueryDoes) {
    REQUIRE_SERVER("PULSE_SERVER", "PulseAudio");
    const uint16_t outputs = waveOutGetNumDevs();
    ASSERT_GT(outputs, 0);
    for (uint16_t device = 0; device < outputs; ++device) {
        WAVEOUTCAPS caps{};
        ASSERT_EQ(waveOutGetDevCaps(device, &caps, sizeof caps), MMSYSERR_NOERROR);
        const uint32_t asked = hl::devices::format_mask([device](const PcmWaveFormat &format) {
            HWAVEOUT out = 0;
            return waveOutOpen(&out, device, &format, nullptr, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR;
        });
        const uint32_t formats = caps.dwFormats;  // the record is packed
        EXPECT_EQ(formats, asked) << caps.szPname;
    }
}

// Ends every playback stream of this process on the server, as the server does when
// it loses their sink. Returns how many it ended.
int end_our_playback_streams() {
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "harborlark-test");
    pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    auto run_until = [loop](auto &&done) {
        while (!done())
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) return false;
        return true;
    };
    int ended = 0;
    if (run_until([&] {
            return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)) ||
                   pa_context_get_state(context) == PA_CONTEXT_READY;
        }) &&
        pa_context_get_state(context) == PA_CONTEXT_READY) {
        struct Found {
            std::vector<uint32_t> ids;
            bool done = false;
        } found;
        pa_operation *op = pa_context_get_sink_input_info_list(
            context,
            [](pa_context *, const pa_sink_input_info *info, int eol, void *user) {
                auto *f = static_cast<Found *>(user);
                if (eol != 0) f->done = true;
                if (info == nullptr) return;
                const char *pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
                if (pid != nullptr && std::to_string(getpid()) == pid) f->ids.push_back(info->index);
            },
            &found);
        run_until([&] { return found.done; });
        pa_operation_unref(op);
        for (uint32_t id : found.ids) {
            op = pa_context_kill_sink_input(context, id, nullptr, nullptr);
            run_until([&] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
            pa_operation_unref(op);
            ++ended;
        }
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return ended;
}

TEST(RealDevices, AStreamTheServerEndsCompletesItsBuffersAndRefusesMore) {
    REQUIRE_SERVER("PULSE_SERVER", "PulseAudio");
    if (!server_backend()) GTEST_SKIP() << "another wave backend was chosen";
    HWAVEOUT out = 0;
    ASSERT_EQ(waveOutOpen(&out, 0, &voice_format, nullptr, 0, 0), MMSYSERR_NOERROR);
    WaveBuffer first(16000 * 20), second(16000);  // far longer than the test runs
    for (WaveBuffer *b : {&first, &second})
        ASSERT_EQ(waveOutPrepareHeader(out, &b->header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &first.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(end_our_playback_streams(), 1) << "the stream is not on the server";

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!first.done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(first.done()) << "a lost stream must give back its buffers";
    EXPECT_EQ(waveOutWrite(out, &second.header, sizeof(WAVEHDR)), MMSYSERR_NODRIVER);
    waveOutReset(out);
    for (WaveBuffer *b : {&first, &second}) waveOutUnprepareHeader(out, &b->header, sizeof(WAVEHDR));
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST(RealDevices, ANoteOnTheBuiltInSynthesizerIsHeard) {
    REQUIRE_SERVER("PULSE_SERVER", "PulseAudio");
    MIDIOUTCAPS caps{};
    ASSERT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.dwSupport & MIDICAPS_CACHE, uint32_t{MIDICAPS_CACHE});

    Recording recording(8);
    recording.start();
    HMIDIOUT synth = 0;
    ASSERT_EQ(midiOutOpen(&synth, 0, nullptr, 0, 0), MMSYSERR_NOERROR) << "no sound font, or no audio output";
    EXPECT_EQ(midiOutShortMsg(synth, 0x000000C0), MMSYSERR_NOERROR);  // piano
    // Note 60 (3C) with velocity 112 (70). The message with status 80 ends it a second later.
    EXPECT_EQ(midiOutShortMsg(synth, 0x00703C90), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(midiOutShortMsg(synth, 0x00003C80), MMSYSERR_NOERROR);
    const auto parts = recording.finish();
    EXPECT_EQ(midiOutClose(synth), MMSYSERR_NOERROR);

    double loudest = 0;
    // The note may begin in any quarter and then fades, so only the loudest one is judged.
    for (const auto &part : parts) loudest = std::max(loudest, rms(part));
    EXPECT_GT(loudest, 300) << "the synthesizer played nothing that reached the output";
}

TEST(RealDevices, TheSynthesizerWithoutASoundFontDoesNotOpen) {
    // The environment belongs to the whole process, so the variable is removed again at the end or
    // later tests would find no sound font either.
    setenv("HARBORLARK_SOUNDFONT", "/nonexistent/none.sf2", 1);
    HMIDIOUT synth = 0;
    EXPECT_EQ(midiOutOpen(&synth, 0, nullptr, 0, 0), MIDIERR_NODEVICE);
    // A failed open leaves the handle at 0.
    EXPECT_EQ(synth, 0);
    unsetenv("HARBORLARK_SOUNDFONT");
}

// jack_midi_dump as a child: a JACK MIDI input port that prints what arrives.
class MidiDump {
public:
    // The child's standard output goes to a file named after the client, so two dumps need
    // different client names.
    explicit MidiDump(const std::string &client) {
        output_ = std::filesystem::temp_directory_path() / (client + ".txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char *argv[] = {const_cast<char *>("jack_midi_dump"), const_cast<char *>(client.c_str()), nullptr};
        // posix_spawnp returns an error number and may leave the pid undefined on failure. Setting
        // it to 0 marks that no child runs, which running() and stop() rely on.
        if (posix_spawnp(&pid_, "jack_midi_dump", &actions, nullptr, argv, environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~MidiDump() {
        // The child has to be gone before its output file is removed.
        stop();
        std::filesystem::remove(output_);
    }

    bool running() const { return pid_ != 0; }

    // Waiting for the child to exit means its output is complete when it is read. Clearing pid_
    // lets the destructor call this again without signalling a process that was already reaped.
    std::string stop() {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        return text();
    }

    // What it has printed so far.
    std::string text() const {
        // Opened anew on each call, so a polling caller gets everything from the beginning.
        std::ifstream file(output_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    pid_t pid_ = 0;
    std::filesystem::path output_;
};

TEST(RealDevices, ANoteSentToAJackMidiPortArrivesThere) {
    REQUIRE_SERVER("JACK_DEFAULT_SERVER", "JACK");
    // The process id keeps the dumps of parallel test runs apart.
    const std::string client = "hl_dump_" + std::to_string(getpid());
    MidiDump dump(client);
    ASSERT_TRUE(dump.running()) << "cannot start jack_midi_dump";

    // The port shows up among the MIDI outputs once the dump has registered it.
    uint16_t device = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (device == 0 && std::chrono::steady_clock::now() < deadline) {
        const uint16_t count = midiOutGetNumDevs();
        // Device 0 is the built-in synthesizer, so the search starts at 1 and 0 can stand for a
        // port not yet found.
        for (uint16_t d = 1; d < count; ++d) {
            MIDIOUTCAPS caps{};
            if (midiOutGetDevCaps(d, &caps, sizeof caps) == MMSYSERR_NOERROR &&
                std::string(caps.szPname).starts_with(client))
                device = d;
        }
        if (device == 0) std::this_thread::sleep_for(100ms);
    }
    ASSERT_NE(device, 0) << "the JACK port of " << client << " is not among the MIDI outputs";
    EXPECT_GE(midiInGetNumDevs(), 1);

    HMIDIOUT out = 0;
    ASSERT_EQ(midiOutOpen(&out, device, nullptr, 0, 0), MMSYSERR_NOERROR);
    // Status 90, note 3C, velocity 64: the dump prints these bytes in this order, which is the
    // text searched for below.
    EXPECT_EQ(midiOutShortMsg(out, 0x00643C90), MMSYSERR_NOERROR);
#if defined(__SANITIZE_THREAD__)
    // Instrumented, this process finishes its JACK cycles late and the server
    // drops them (xruns), so only the other builds check the delivery.
    constexpr bool check_delivery = false;
#else
    constexpr bool check_delivery = true;
#endif
    // Delivery takes a JACK cycle or two, longer on a loaded machine.
    const auto wait_until = std::chrono::steady_clock::now() + 5s;
    // This wait happens in each build, so even without the polling below the message has some time
    // to go out before the port closes.
    std::this_thread::sleep_for(500ms);
    while (check_delivery && dump.text().find("90 3c 64") == std::string::npos &&
           std::chrono::steady_clock::now() < wait_until)
        std::this_thread::sleep_for(100ms);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    // The final text is read after the child has ended, so it also holds what was printed after
    // the last poll.
    const std::string dumped = dump.stop();
    if (check_delivery) {
        EXPECT_NE(dumped.find("90 3c 64"), std::string::npos) << "jack_midi_dump saw:\n" << dumped;
    }
}

}  // namespace

// gst-play-1.0, as a user runs it, plays an LBR recording through the private PulseAudio
// server; the monitor of its sink records what was heard.
#include <signal.h>
#include <spawn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "tests/gst/gst_fixture.h"

extern char **environ;

namespace hl::gst::test {
namespace {

// Strength of `hz` in the samples, relative to their energy (1 for a pure tone).
double tone_share(const int16_t *samples, size_t n, double hz) {
    double re = 0, im = 0, energy = 0;
    for (size_t i = 0; i < n; ++i) {
        re += samples[i] * std::cos(2 * std::numbers::pi * hz * double(i) / 8000);
        im += samples[i] * std::sin(2 * std::numbers::pi * hz * double(i) / 8000);
        energy += double(samples[i]) * samples[i];
    }
    return energy == 0 ? 0 : 2 * (re * re + im * im) / (energy * double(n));
}

TEST_F(GstTest, GstPlayIsHeardOnTheMonitor) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "needs the private sound servers: run it through scripts/test";
    const fs::path message = tool_encode(HL_GST_TONE_WAV, 12, dir_, "message.lbr");
    const std::string recording = path("monitor.raw").string();
    const char *record[] = {"parecord",        "--device=harborlark_sink.monitor",
                            "--raw",           "--format=s16le",
                            "--rate=8000",     "--channels=1",
                            recording.c_str(), nullptr};
    pid_t recorder = 0;
    ASSERT_EQ(posix_spawnp(&recorder, "parecord", nullptr, nullptr, const_cast<char **>(record), environ), 0);
    ::usleep(300000);  // the stream is connected before anything plays
    Output played = run("gst-play-1.0 --no-interactive -q " + message.string(), dir_);
    ::usleep(300000);
    ::kill(recorder, SIGINT);
    int status = 0;
    ::waitpid(recorder, &status, 0);
    EXPECT_EQ(played.status, 0) << played.out << played.err;

    std::vector<uint8_t> bytes = read_bytes(recording);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    ASSERT_GT(samples.size(), 4000u) << "nothing recorded";
    // The loudest half second of the recording carries the tone.
    double best = 0;
    for (size_t at = 0; at + 4000 <= samples.size(); at += 1000)
        best = std::max(best, tone_share(&samples[at], 4000, 440));
    EXPECT_GT(best, 0.5);
}

}  // namespace
}  // namespace hl::gst::test

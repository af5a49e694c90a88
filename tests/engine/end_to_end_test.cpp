// Through a real sound server: an LBR tone is played into the private PulseAudio sink while a
// WavRecorder records its monitor; the tone must be found in the recording.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/lbr_format.h"
#include "encoder/qsaelbr.h"
#include "engine/hlsound.h"
#include "platform/messages.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr UINT kNotify = 1026;
constexpr double kPi = 3.14159265358979323846;

// Three seconds of a 500 Hz tone at 12 kbit/s, encoded by the LBR encoder.
std::vector<uint8_t> lbr_tone() {
    std::vector<uint8_t> file(LBR_HEADER_BYTES);
    lbr_file_header(file.data(), 12);
    std::string tables = HL_BUILD_DIR "/data/TAT32.BIN";
    EXPECT_EQ(LBRENCOPEN(12, 21, tables.c_str()), 0);
    int16_t pcm[384];
    uint8_t frame[256];
    for (int f = 0; f < 3000 / 48; ++f) {
        for (int i = 0; i < 384; ++i)
            pcm[i] = static_cast<int16_t>(12000 * std::sin(2 * kPi * 500 * (f * 384 + i) / 8000));
        uint16_t n = LBRENCODE(pcm, frame, 1, 0);
        file.insert(file.end(), frame, frame + n);
    }
    LBRENCCLOSE();
    return file;
}

// Strength of `hz` in the samples, relative to their energy (1 for a pure tone).
double tone_share(const std::vector<int16_t> &samples, double hz) {
    double re = 0, im = 0, energy = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        re += samples[i] * std::cos(2 * kPi * hz * i / 8000);
        im += samples[i] * std::sin(2 * kPi * hz * i / 8000);
        energy += double(samples[i]) * samples[i];
    }
    if (energy == 0) return 0;
    return 2 * (re * re + im * im) / (energy * samples.size());
}

TEST(EndToEnd, PlayedLbrIsHeardOnTheMonitor) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "needs the private sound servers: run it through scripts/test";
    setenv("HARBORLARK_AUDIO", "portaudio", 1);
    const hl::testing::ScratchDir dir("hlsound-e2e");
    std::string source = dir.write("tone.lbr", lbr_tone());

    uint16_t recorder = VIRT_WAV_REC_NEW(0, 1, RECORDER_WAV);
    RecorderParameter p{};
    p.type = PARAM_TIME_LIMIT;
    p.value = 4500;
    VIRT_REC_SET_PARAM(recorder, &p);
    p.type = PARAM_NOTIFY_MESSAGE;
    p.value = kNotify;
    VIRT_REC_SET_PARAM(recorder, &p);
    MediaLocator locator{SOURCE_FILE, 0, source.data(), 0};
    uint16_t player = CREATE_PLAYER(0, 2, &locator);
    ASSERT_NE(player, 0);
    ASSERT_EQ(VIRT_PLAY_LOAD(player, &locator), STATUS_OK);
    // A new player posts nothing until it is given a message.
    VIRT_REC_SET_PARAM(player, &p);
    ASSERT_EQ(VIRT_REC_RECORD(recorder, 1), STATUS_OK);
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);

    UINT deadline = SetTimer(0, 0, 15000, nullptr);
    bool recorded = false, played = false;
    MSG msg;
    while (!(recorded && played) && GetMessage(&msg, 0, 0, 0)) {
        if (msg.message == WM_TIMER && msg.hwnd == 0 && static_cast<UINT>(msg.wParam) == deadline) break;
        if (msg.message == kNotify)
            (msg.lParam == 1 ? recorded : played) = true;
        else
            DispatchMessage(&msg);
    }
    KillTimer(0, deadline);
    EXPECT_TRUE(played);
    ASSERT_TRUE(recorded);

    std::string wav = dir.file("heard.wav");
    MediaLocator target{SAVE_FILE, 0, wav.data(), 0};
    ASSERT_EQ(VIRT_REC_SAVE_AS(recorder, &target), STATUS_OK);
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(file.size(), 44u + 16000u);
    std::vector<int16_t> samples((file.size() - 44) / 2);
    std::memcpy(samples.data(), file.data() + 44, samples.size() * 2);
    // The loudest second of the recording carries the tone.
    double best = 0;
    for (size_t at = 0; at + 8000 <= samples.size(); at += 2000)
        best = std::max(best, tone_share({samples.begin() + at, samples.begin() + at + 8000}, 500));
    EXPECT_GT(best, 0.5);

    VIRT_WAV_REC_DELETE(player);
    VIRT_WAV_REC_DELETE(recorder);
}

}  // namespace

// Common ground of the engine tests: the virtual wave device on the manual clock, a scratch
// directory, sound files made byte by byte, and the stop notifications posted to the loop.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/hlsound.h"
#include "platform/clock.h"
#include "tests/support/lbr_file.h"
#include "tests/support/pcm_format.h"
#include "tests/support/riff.h"
#include "tests/support/virtual_audio_test.h"
#include "platform/devices/virtual_wave.h"
#include "platform/messages.h"

namespace hl::engine::testing {

using Bytes = std::vector<uint8_t>;
namespace vw = hl::devices::virtual_wave;

inline constexpr UINT kNotify = 1026;

struct Notification {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const Notification &) const = default;
};

using hl::testing::put_le16;
using hl::testing::read_le32;

// A RIFF WAVE file; fmt_size below 16 gives a short format chunk.
inline Bytes wav_file(const PcmWaveFormat &format, const Bytes &data, bool with_data = true, uint32_t fmt_size = 16) {
    Bytes fmt(std::min<uint32_t>(fmt_size, 16));
    std::memcpy(fmt.data(), &format, fmt.size());
    std::vector<Bytes> chunks = {hl::testing::chunk("fmt ", fmt)};
    if (with_data) chunks.push_back(hl::testing::chunk("data", data));
    return hl::testing::riff("WAVE", chunks);
}

using hl::testing::pcm_format;

// A 32-byte LBR header block and `frames` frames of `length` bytes (length byte first).
inline Bytes lbr_file(int frames, uint8_t length = 48) { return hl::testing::lbr_file(size_t(frames), length); }

// MPEG-1 Layer II frames at 44100 Hz, 128 kbit/s, stereo, no CRC: 417 or 418 bytes each.
inline Bytes mp2_file(int frames) {
    Bytes b;
    for (int i = 0; i < frames; ++i) {
        bool padded = i % 3 == 1;
        size_t length = 417 + (padded ? 1 : 0);
        size_t at = b.size();
        b.resize(at + length, 0);
        b[at] = 0xFF;
        b[at + 1] = 0xFD;
        b[at + 2] = static_cast<uint8_t>(0x80 | (padded ? 0x02 : 0));
        b[at + 3] = 0xC4;  // single channel
    }
    return b;
}

// A real MPEG-1 Layer II stream of a 440 Hz tone at `rate` (44100 Hz) stereo, made by twolame.
inline Bytes encoded_mp2(const std::filesystem::path &dir, int kbps, int samples, uint32_t rate = 44100) {
    Bytes pcm(size_t(samples) * 4);
    for (int i = 0; i < samples; ++i) {
        auto v = static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / rate)));
        for (int c = 0; c < 2; ++c) put_le16(pcm, size_t(i) * 4 + c * 2, v);
    }
    std::string in = (dir / "tone.wav").string(), out = (dir / "tone.mp2").string();
    Bytes wav = wav_file(pcm_format(rate, 2), pcm);
    hl::testing::write_file(in, wav);
    std::string command = std::string(HL_TWOLAME) + " --quiet -b " + std::to_string(kbps) + " " + in + " " + out;
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream result(out, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(result), {});
}

class EngineTest : public hl::testing::VirtualAudioTest {
protected:
    EngineTest() : VirtualAudioTest("hlsound-test") {}

    void SetUp() override {
        VirtualAudioTest::SetUp();
        notifications();  // nothing left over from earlier tests
    }

    // Stop notifications posted to the loop since the last call.
    static std::vector<Notification> notifications() {
        std::vector<Notification> seen;
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            if (msg.message != WM_TIMER) seen.push_back({msg.message, msg.wParam, msg.lParam});
        return seen;
    }

    static uint16_t player_for(const std::string &file, uint16_t user_value = 7) {
        MediaLocator source{SOURCE_FILE, 0, const_cast<char *>(file.c_str()), static_cast<uint32_t>(file.size())};
        uint16_t player = CREATE_PLAYER(0, user_value, &source);
        if (player != 0 && VIRT_PLAY_LOAD(player, &source) != STATUS_OK) {
            VIRT_WAV_REC_DELETE(player);
            return 0;
        }
        return player;
    }
    static int32_t get_value(uint16_t handle, uint16_t type, uint16_t *status = nullptr) {
        RecorderParameter p{};
        p.type = type;
        uint16_t s = VIRT_REC_GET_PARAM(handle, &p);
        if (status) *status = s;
        return p.value;
    }
    // The busy state is the status of the PARAM_STATE query.
    static uint16_t state(uint16_t handle) {
        uint16_t status = 0;
        get_value(handle, PARAM_STATE, &status);
        return status;
    }
    // What PARAM_STOP_REASON says of a recorder's or a player's last run.
    static RecorderStopReason stop_reason(uint16_t handle) {
        RecorderStopReason reason{};
        RecorderParameter p{};
        p.type = PARAM_STOP_REASON;
        p.pointer = &reason;
        EXPECT_EQ(VIRT_REC_GET_PARAM(handle, &p), STATUS_OK);
        return reason;
    }
    static uint16_t set_value(uint16_t handle, uint16_t type, int32_t value) {
        RecorderParameter p{};
        p.type = type;
        p.value = value;
        return VIRT_REC_SET_PARAM(handle, &p);
    }
};

// Frames of an LBR file, by their length bytes from `start`.
inline int count_lbr_frames(const Bytes &file, size_t start = 32) {
    int frames = 0;
    for (size_t at = start; at < file.size() && file[at] != 0; at += file[at]) ++frames;
    return frames;
}

}  // namespace hl::engine::testing

// Common ground of the robustness tests: the virtual wave devices on the manual
// clock, a scratch directory, faults reset around every test, and a check that
// a test leaves no platform file, multimedia file or global block behind.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/riff.h"
#include "tests/support/virtual_audio_test.h"
#include "platform/devices/virtual_wave.h"
#include "platform/fault_injection.h"
#include "platform/messages.h"

namespace hl::robustness {

using Bytes = std::vector<uint8_t>;
namespace faults = hl::platform::faults;
namespace vw = hl::devices::virtual_wave;

// A PCM WAV file of `samples` 16-bit mono samples at 8000 Hz, counting up.
inline Bytes wav_file(uint32_t samples) {
    Bytes data(size_t(samples) * 2);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    return hl::testing::wav_image(hl::testing::wave_format(), data);
}

// LBR frames that lie wholly inside the file, walked by their length bytes.
inline size_t complete_frames(const Bytes &file, size_t start = 32) {
    size_t frames = 0;
    for (size_t at = start; at < file.size() && file[at] != 0 && at + file[at] <= file.size(); at += file[at]) ++frames;
    return frames;
}

class FaultTest : public hl::testing::VirtualAudioTest {
protected:
    FaultTest() : VirtualAudioTest("hl-robustness") {}

    void SetUp() override {
        VirtualAudioTest::SetUp();
        faults::reset();
        drain_messages();
        held_before_ = faults::count_resources();
    }

    void TearDown() override {
        faults::reset();
        drain_messages();
        EXPECT_EQ(faults::count_resources(), held_before_) << "platform handles or blocks were left behind";
        VirtualAudioTest::TearDown();
    }

    // Names in the scratch directory: a failed save must leave no part file.
    std::vector<std::string> directory() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(scratch()))
            names.push_back(entry.path().filename());
        return names;
    }

    // Messages posted to the loop since the last call, timer messages aside.
    static std::vector<UINT> drain_messages() {
        std::vector<UINT> seen;
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            if (msg.message != WM_TIMER) seen.push_back(msg.message);
        return seen;
    }

    faults::resource_counts held_before_{};
};

}  // namespace hl::robustness

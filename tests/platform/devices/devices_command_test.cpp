// harborlark devices, run as a program on the virtual wave and capture MIDI devices.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace {

std::string run(const std::string &arguments) {
    // The variables are set in the command string, so they reach only the child and leave the
    // test's own environment alone.
    const std::string command = "HARBORLARK_AUDIO=virtual HARBORLARK_MIDI=capture " + std::string(HL_BUILD_DIR) +
                                "/cli/harborlark devices " + arguments;
    // A popen stream has a child process behind it, so the deleter is pclose, which waits for that
    // child, and not fclose. Only standard output is captured.
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char chunk[512];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe.get())) out.append(chunk, n);
    return out;
}

TEST(DevicesCommand, NamesWaveInputsAndOutputsAndMidiOutputsAsTextAndAsJson) {
    EXPECT_EQ(run(""),
              "wave input devices: 1\n  0: Virtual Wave Device\n"
              "wave output devices: 1\n  0: Virtual Wave Device\n"
              "MIDI output devices: 1\n  0: Capture Synthesizer\n");

    const auto all = nlohmann::json::parse(run("--json"));
    // Stops the test on an empty list, because the next check indexes element 0.
    ASSERT_EQ(all["wave_inputs"].size(), 1u);
    // 4095 is 0xFFF, the twelve lowest format bits all set.
    EXPECT_EQ(all["wave_inputs"][0],
              nlohmann::json::parse(R"({"device": 0, "name": "Virtual Wave Device", "channels": 2, "formats": 4095})"));
    EXPECT_EQ(all["wave_outputs"][0]["name"], "Virtual Wave Device");
    EXPECT_EQ(all["midi_outputs"][0], nlohmann::json::parse(R"({"device": 0, "name": "Capture Synthesizer"})"));
}

}  // namespace

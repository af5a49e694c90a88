// The midi subcommands on files that another tool (python3-mido) wrote: what the song model
// does not keep is told, every refusal names the file and says why, and "-" or /dev/stdout
// as an output is standard output.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_run.h"

namespace hl::cli::test {
namespace {

namespace fs = std::filesystem;

class MidiCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Two system-exclusive messages around one note; then the same file with a chunk
        // that is not a track after it, and with SMPTE timing (25 frames of 40 ticks).
        ASSERT_TRUE(
            folder_.shell("/usr/bin/python3 -c \"import mido\n"
                          "f = mido.MidiFile(type=1, ticks_per_beat=96); t = mido.MidiTrack(); f.tracks.append(t)\n"
                          "t.append(mido.Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01]))\n"
                          "t.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
                          "t.append(mido.Message('note_off', note=60, velocity=0, time=96))\n"
                          "t.append(mido.Message('sysex', data=[0x41, 0x10, 0x42]))\n"
                          "f.save('sysex.mid')\n"
                          "b = open('sysex.mid', 'rb').read()\n"
                          "open('foreign.mid', 'wb').write(b + b'XFIH\\\\x00\\\\x00\\\\x00\\\\x00')\n"
                          "open('smpte.mid', 'wb').write(b[:12] + bytes([0xE7, 0x28]) + b[14:])\"\n"));
    }
    // What mido reads from `bytes`, one message per line; empty when it cannot read them.
    std::string read_by_mido(const std::string &bytes) const {
        std::ofstream(folder_.path("check.mid"), std::ios::binary) << bytes;
        const std::string listing = folder_.path("listing.txt");
        if (!folder_.shell("/usr/bin/python3 -c \"import mido\n"
                           "print('\\\\n'.join(str(m) for m in mido.MidiFile('check.mid').tracks[0]))\" >'" +
                           listing + "'"))
            return "";
        return ToolFolder::read(listing);
    }
    ToolFolder folder_;
};

// A track name is shown on the terminal with its control characters replaced, so a file cannot
// retitle the window or clear the screen.
TEST_F(MidiCommands, TrackNamesReachTheTerminalWithoutControlCharacters) {
    ASSERT_TRUE(
        folder_.shell("/usr/bin/python3 -c \"import mido\n"
                      "f = mido.MidiFile(type=1); t = mido.MidiTrack(); f.tracks.append(t)\n"
                      "t.append(mido.MetaMessage('track_name', name='\\x1b]0;owned\\x07\\x1b[2J'))\n"
                      "f.save('named.mid')\"\n"));
    const Result text = folder_.run("midi info named.mid");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find('\x07'), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("]0;owned"), std::string::npos) << text.out;
}

TEST_F(MidiCommands, SystemExclusiveMessagesThatAreNotKeptAreCounted) {
    const Result text = folder_.run("midi info sysex.mid");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("not kept: 2 system-exclusive messages"), std::string::npos) << text.out;
    const Result json = folder_.run("midi info sysex.mid --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["system_exclusive_not_kept"], 2);

    const Result resave = folder_.run("midi resave sysex.mid out.mid");
    EXPECT_EQ(resave.status, 0);
    EXPECT_EQ(resave.err,
              "harborlark midi resave: sysex.mid: warning: 2 system-exclusive messages are not kept (the song model "
              "keeps none)\n");
    EXPECT_NE(read_by_mido(ToolFolder::read(folder_.path("out.mid"))).find("note_on"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(folder_.run("midi info out.mid --json").out)["system_exclusive_not_kept"], 0);
}

// Not the 120 bpm of the MIDI file standard: the tool and the documents say so.
TEST_F(MidiCommands, TheDefaultTempoIsTold) {
    const Result text = folder_.run("midi info sysex.mid");  // no tempo event
    EXPECT_NE(text.out.find("none: 600000 us/quarter (100 bpm), the song model's default"), std::string::npos)
        << text.out;
    for (const char *document : {"/README.md", "/packaging/man/harborlark.1"}) {
        const std::string words = ToolFolder::read(HL_SOURCE_DIR + std::string(document));
        EXPECT_NE(words.find("default of 600000"), std::string::npos) << document;
        EXPECT_NE(words.find("(100 b"), std::string::npos) << document;
    }
}

TEST_F(MidiCommands, StandardOutputAsTheOutput) {
    const std::string saved =
        (folder_.run("midi resave -q sysex.mid out.mid"), ToolFolder::read(folder_.path("out.mid")));
    ASSERT_FALSE(saved.empty());
    for (const std::string out : {"-", "/dev/stdout"}) {
        const Result r = folder_.run("midi resave -q sysex.mid " + out);  // stdout is a pipe here
        EXPECT_EQ(r.status, 0) << out << ": " << r.err;
        EXPECT_EQ(r.out, saved) << out;
    }
    EXPECT_FALSE(fs::exists(folder_.path("-")));
    const Result into_file = folder_.run("midi resave -q sysex.mid /dev/stdout >redirected.mid");
    EXPECT_EQ(into_file.status, 0) << into_file.err;
    EXPECT_EQ(ToolFolder::read(folder_.path("redirected.mid")), saved);
}

TEST_F(MidiCommands, RefusalsNameTheFileAndSayWhy) {
    struct Case {
        std::string args, env, error;
    };
    const std::string smpte =
        "SMPTE time division (25 frames per second, 40 ticks per frame) is not supported; only ticks per quarter note "
        "are\n";
    // The foreign chunk starts where the file it was appended to ends.
    const std::string at = std::to_string(fs::file_size(folder_.path("sysex.mid")));
    const std::string no_audio = "HARBORLARK_MIDI=system PULSE_SERVER=unix:/nonexistent ALSA_CONFIG_PATH=/dev/null";
    const std::vector<Case> cases{
        {"midi info foreign.mid", "",
         "harborlark midi info: foreign.mid: the chunk \"XFIH\" at byte " + at +
             " is not a track; only track chunks may "
             "follow the header\n"},
        {"midi play foreign.mid", "",
         "harborlark midi play: foreign.mid: the chunk \"XFIH\" at byte " + at +
             " is not a track; only track chunks may "
             "follow the header\n"},
        {"midi info smpte.mid", "", "harborlark midi info: smpte.mid: " + smpte},
        {"midi play smpte.mid", "", "harborlark midi play: smpte.mid: " + smpte},
        {"midi play sysex.mid", "HARBORLARK_MIDI=system HARBORLARK_SOUNDFONT=/nonexistent.sf2",
         "harborlark midi play: sysex.mid: the built-in synthesizer has no sound font (install one, or set "
         "HARBORLARK_SOUNDFONT)\n"},
        {"midi play sysex.mid", no_audio,
         "harborlark midi play: sysex.mid: no sound output: the built-in synthesizer found no audio output to play "
         "through\n"},
    };
    for (const Case &c : cases) {
        const Result r = folder_.run(c.args + " </dev/null", c.env);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.error) << c.args << " " << c.env;
    }
    // Copied as it is: the division's bytes mean nothing to play, but the file keeps them.
    EXPECT_EQ(folder_.run("midi resave -q smpte.mid copy.mid").status, 0);
    EXPECT_EQ(ToolFolder::read(folder_.path("copy.mid")).substr(12, 2), "\xE7\x28");
}

}  // namespace
}  // namespace hl::cli::test

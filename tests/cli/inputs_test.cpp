// Inputs as the players see them: WAV sizes as the one WAVE reader takes them, and streams
// (standard input, FIFOs, process substitutions) read once, as they come.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "tool_run.h"

namespace hl::cli::test {
namespace {

class Inputs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            folder_.shell("sox -n -r 8000 -c 1 -b 16 tone.wav synth 2 sine 440 vol 0.5 && "
                          "sox -n -r 32000 -c 2 -b 16 long.wav synth 20 sine 440 vol 0.5 && "
                          "twolame long.wav song.mp2 >/dev/null 2>&1"));
        // What a streaming writer leaves: sox's own header, with both sizes 0.
        ASSERT_TRUE(
            folder_.shell("sox -n -r 8000 -c 1 -b 16 -t wav - synth 2 sine 440 vol 0.5 2>/dev/null | "
                          "python3 -c \"import sys; d = sys.stdin.buffer.read(); i = d.index(b'data'); "
                          "sys.stdout.buffer.write(d[:4] + bytes(4) + d[8:i + 4] + bytes(4) + d[i + 8:])\" "
                          "> streamed.wav"));
    }
    nlohmann::json facts(const std::string &how) const {
        const Result r = folder_.run("info --json " + how);
        EXPECT_EQ(r.status, 0) << how << ": " << r.err;
        return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
    }
    ToolFolder folder_;
};

TEST_F(Inputs, AWavWithDataSizeZeroHoldsItsSoundEverywhere) {
    EXPECT_EQ(facts("streamed.wav")["frames"], 16000);
    EXPECT_EQ(facts("- < streamed.wav")["frames"], 16000);
    ASSERT_EQ(folder_.run("encode -q streamed.wav streamed.lbr").status, 0);
    ASSERT_EQ(folder_.run("encode -q tone.wav tone.lbr").status, 0);
    // As many frames as the same sound with its sizes given (sox dithers each run its own way).
    EXPECT_EQ(facts("streamed.lbr")["frames"], facts("tone.lbr")["frames"]);
    // Through a pipe, as through the file.
    ASSERT_TRUE(folder_.shell("cat streamed.wav | '" HL_CLI "' encode -q - piped.lbr"));
    EXPECT_EQ(ToolFolder::read(folder_.path("piped.lbr")), ToolFolder::read(folder_.path("streamed.lbr")));
}

TEST_F(Inputs, StreamsAreReadOnceAndDescribedLikeTheFile) {
    ASSERT_TRUE(folder_.shell("mkfifo fifo"));
    for (const std::string file : {"song.mp2", "long.wav", "streamed.wav"}) {
        const nlohmann::json expected = facts(file);
        EXPECT_EQ(facts("- < " + file), expected) << file;
        // The shell feeds the FIFO once: a second open would wait for ever.
        ASSERT_TRUE(folder_.shell("{ HARBORLARK_AUDIO=virtual timeout 10 '" HL_CLI "' info --json fifo > fifo.json & "
                                  "cat " +
                                  file + " > fifo; wait $!; }"))
            << file;
        EXPECT_EQ(nlohmann::json::parse(ToolFolder::read(folder_.path("fifo.json"))), expected) << file;
        ASSERT_TRUE(folder_.shell("bash -c \"timeout 10 '" HL_CLI "' info --json <(cat " + file + ") > sub.json\""))
            << file;
        EXPECT_EQ(nlohmann::json::parse(ToolFolder::read(folder_.path("sub.json"))), expected) << file;
    }
    // What info needs of a WAV stream is read from it, not kept: no file may be written.
    ASSERT_TRUE(folder_.shell("cat long.wav | (ulimit -f 1; '" HL_CLI "' info - > out.txt 2> err.txt)"))
        << ToolFolder::read(folder_.path("err.txt"));
}

// play measures an MP2 file as info does, not by the engine's 26 ms a frame (72% of a 32 kHz
// stream's length), and starts where it is asked within that.
TEST_F(Inputs, PlayTakesTheTrueLengthOfAnMpegFile) {
    EXPECT_NEAR(facts("song.mp2")["play_time_ms"].get<double>(), 20016, 1);
    const Result near_end = folder_.run("play song.mp2 --start 19000");
    EXPECT_EQ(near_end.status, 0) << near_end.err;
    const Result past_end = folder_.run("play song.mp2 --start 20500");
    EXPECT_EQ(past_end.status, 2);
    EXPECT_NE(past_end.err.find("within the play time of 20016 ms"), std::string::npos) << past_end.err;
}

// A name that would command the terminal reaches it harmless.
TEST_F(Inputs, NamesReachTheTerminalWithoutControlCharacters) {
    const std::string name = "x\x1b]0;retitled\x07\x1b[2J.lbr";
    const Result r = folder_.run("info '" + name + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "harborlark info: x?]0;retitled??[2J.lbr does not exist\n");
}

}  // namespace
}  // namespace hl::cli::test

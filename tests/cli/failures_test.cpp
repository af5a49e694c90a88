// The tool when things go wrong: a full disk, a pipe that cannot seek, a signal in the middle
// of a write, a target that a rename would change. Each keeps the user's files and says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tool_run.h"

namespace hl::cli::test {
namespace {

namespace fs = std::filesystem;

class Failures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.shell("sox -n -r 8000 -c 1 -b 16 tone.wav synth 3 sine 440 vol 0.5"));
        ASSERT_EQ(folder_.run("encode -q tone.wav tone.lbr").status, 0);
    }
    bool no_temporaries() const {
        for (const auto &entry : fs::recursive_directory_iterator(folder_.dir()))
            if (entry.path().filename().string().find(".part") != std::string::npos) return false;
        return true;
    }
    ToolFolder folder_;
};

TEST_F(Failures, AFullDiskFailsEveryFormat) {
    for (const std::string format : {"wav", "flac", "ogg", "opus", "mp3"}) {
        const Result r = folder_.run("decode tone.lbr - --format " + format + " >/dev/full");
        EXPECT_EQ(r.status, 1) << format;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << format << ": " << r.err;
    }
}

TEST_F(Failures, FlacOnAPipeIsAValidStream) {
    EXPECT_TRUE(folder_.shell("'" HL_CLI "' decode -q tone.lbr - --format flac | flac -s -t - 2>flac.err"))
        << ToolFolder::read(folder_.path("flac.err"));
    EXPECT_TRUE(folder_.shell("'" HL_CLI
                              "' decode -q tone.lbr - --format flac | flac -s -d -o piped.wav - 2>/dev/null && "
                              "'" HL_CLI "' decode -q tone.lbr filed.flac && flac -s -d filed.flac 2>/dev/null"));
    EXPECT_EQ(ToolFolder::read(folder_.path("piped.wav")).size(), ToolFolder::read(folder_.path("filed.wav")).size());
}

TEST_F(Failures, ASignalInTheMiddleOfAWriteLeavesNoTemporaryFile) {
    ASSERT_TRUE(folder_.shell("cp tone.lbr kept.wav && mkfifo slow"));
    for (const std::string signal : {"INT", "TERM"}) {
        // Half the input, then nothing more while the signal comes; a shell's background job
        // would ignore SIGINT, a terminal's foreground job does not.
        const std::string script = "(env --default-signal=INT '" HL_CLI
                                   "' decode - kept.wav < slow & pid=$!; exec 3>slow; "
                                   "head -c 1500 tone.lbr >&3; sleep 0.5; kill -" +
                                   signal + " $pid; wait $pid; echo $? > status; exec 3>&-)";
        ASSERT_TRUE(folder_.shell(script));
        EXPECT_EQ(ToolFolder::read(folder_.path("status")), signal == "INT" ? "130\n" : "143\n");
        EXPECT_TRUE(no_temporaries()) << signal;
        EXPECT_EQ(ToolFolder::read(folder_.path("kept.wav")), ToolFolder::read(folder_.path("tone.lbr")));
    }
}

// A writable file in a folder that is not, and a file with a second name: the new content goes
// into the file itself.
TEST_F(Failures, OutputsARenameCannotReplaceAreWrittenInPlace) {
    fs::permissions(folder_.dir(), fs::perms::all);
    ASSERT_TRUE(
        folder_.shell("mkdir locked && cp tone.wav locked/out.wav && chmod 0666 locked/out.wav && "
                      "chmod 0555 locked && cp tone.wav linked.wav && ln linked.wav other.wav && "
                      "chmod 0644 tone.lbr"));
    const Result locked =
        folder_.run("decode -q tone.lbr locked/out.wav", "setpriv --reuid=65534 --regid=65534 --clear-groups");
    EXPECT_EQ(locked.status, 0) << locked.err;
    const Result linked = folder_.run("decode -q tone.lbr linked.wav");
    EXPECT_EQ(linked.status, 0) << linked.err;
    const std::string decoded = ToolFolder::read(folder_.path("linked.wav"));
    EXPECT_NE(decoded, ToolFolder::read(folder_.path("tone.wav")));
    EXPECT_EQ(ToolFolder::read(folder_.path("other.wav")), decoded);
    EXPECT_EQ(ToolFolder::read(folder_.path("locked/out.wav")), decoded);
    EXPECT_TRUE(no_temporaries());
    fs::permissions(folder_.dir() / "locked", fs::perms::all);
}

// A batch tries every input: the bad ones are reported, the good ones done as they would be one
// by one, the folder made, and the status says that something failed.
TEST_F(Failures, ABatchReportsBadInputsAndDoesTheRest) {
    ASSERT_TRUE(
        folder_.shell("mkdir adir && sox -n -r 16000 -c 2 -b 16 two.wav synth 1 sine 300 vol 0.4 && "
                      "twolame two.wav song.mp2 >/dev/null 2>&1"));
    const Result encoded = folder_.run("encode -j 2 -o made/lbr tone.wav missing.wav adir two.wav");
    EXPECT_EQ(encoded.status, 2);
    const Result decoded = folder_.run("decode -j 2 -o made/flac --format flac made/lbr/tone.lbr missing.lbr song.mp2");
    EXPECT_EQ(decoded.status, 2);
    for (const Result *r : {&encoded, &decoded}) {
        EXPECT_NE(r->err.find("missing"), std::string::npos) << r->err;
    }
    EXPECT_NE(encoded.err.find("adir is a directory"), std::string::npos) << encoded.err;
    for (const std::string name : {"tone", "two"}) {
        ASSERT_EQ(folder_.run("encode -q " + name + ".wav single.lbr").status, 0);
        EXPECT_EQ(ToolFolder::read(folder_.path("made/lbr/" + name + ".lbr")),
                  ToolFolder::read(folder_.path("single.lbr")))
            << name;
    }
    for (const std::string name : {"made/lbr/tone.lbr", "song.mp2"}) {
        ASSERT_EQ(folder_.run("decode -q " + name + " single.flac").status, 0);
        const std::string stem = fs::path(name).stem().string();
        EXPECT_EQ(ToolFolder::read(folder_.path("made/flac/" + stem + ".flac")),
                  ToolFolder::read(folder_.path("single.flac")))
            << name;
    }
}

}  // namespace
}  // namespace hl::cli::test

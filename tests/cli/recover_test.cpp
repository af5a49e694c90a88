// harborlark recover on recordings of a real `harborlark record` killed with SIGKILL mid-way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/lbr_file.h"
#include "tests/support/recorder_progress.h"

namespace {

namespace fs = std::filesystem;

class Recover : public ::testing::Test {
protected:
    // The process ID keeps test processes that run at the same time out of each other's folders.
    fs::path dir_ = fs::temp_directory_path() / ("hl-recover-test-" + std::to_string(::getpid()));
    fs::path recordings_ = dir_ / "state" / "harborlark" / "recordings";

    void SetUp() override {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
        setenv("HARBORLARK_AUDIO", "virtual", 1);
        setenv("HARBORLARK_AUDIO_INPUT", "tone:440", 1);
        setenv("HARBORLARK_DATA_DIR", HL_BUILD_DIR "/data", 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A recording that runs until it is killed.
    pid_t start_recording(std::vector<std::string> extra = {}, const char *seconds = "60",
                          const std::string &name = "never.lbr") {
        const std::string out = (dir_ / name).string();
        std::vector<std::string> args{HL_CLI, "record", out, "--seconds", seconds};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char *> argv;
        for (std::string &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        pid_t child = fork();
        if (child == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            execv(HL_CLI, argv.data());
            _exit(127);
        }
        return child;
    }
    static int interrupt(pid_t child) {
        ::kill(child, SIGINT);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static void kill_hard(pid_t child) {
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    struct Outcome {
        int status;
        std::string out;
    };
    static Outcome run_command(const std::string &command) {
        FILE *pipe = popen(command.c_str(), "r");
        std::string out;
        std::array<char, 4096> buffer{};
        while (size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
        const int status = pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }
    // Its stderr: a line in the shell, run in the test's folder.
    Outcome run_in_shell(const std::string &line) const {
        return run_command("cd '" + dir_.string() + "' && { " + line + "; } 2>&1 >/dev/null");
    }
    static Outcome run(const std::string &args) { return run_command("'" HL_CLI "' " + args + " 2>/dev/null"); }
    size_t recordings() const {
        std::error_code ignored;
        return static_cast<size_t>(std::distance(fs::directory_iterator(recordings_, ignored), {}));
    }
};

TEST_F(Recover, NothingToListPrintsNothingOnStandardOutput) {
    const Outcome list = run("recover --list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "");
}

TEST_F(Recover, AKilledRecordingIsListedSavedAndRemoved) {
    const auto started = std::chrono::steady_clock::now();
    const pid_t recording = start_recording();
    const bool recorded = hl::testing::wait_until_recording(recordings_, 1, 32);
    if (recorded) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Killed before the assertion, because a failed ASSERT returns at once and would leave the
    // recorder running.
    kill_hard(recording);
    const auto lived = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(recorded);

    const Outcome list = run("recover --list");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("LBR 8 kbit/s"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" 0:0"), std::string::npos) << list.out;  // a few seconds

    const fs::path saved = dir_ / "saved.lbr";
    EXPECT_EQ(run("recover '" + saved.string() + "'").status, 0);
    EXPECT_EQ(recordings(), 0u);
    const Outcome info = run("info --json '" + saved.string() + "'");
    ASSERT_EQ(info.status, 0);
    // The searched text is 16 characters long, so the number starts right after it.
    const double ms = std::stod(info.out.substr(info.out.find("\"play_time_ms\": ") + 16));
    // The wait after the first sound was 2500 ms, so up to a second may be missing from the end.
    // The time until the kill is the upper bound, as no recording can be longer than its process
    // lived.
    EXPECT_GE(ms, 1500);
    EXPECT_LE(ms, lived.count());
    EXPECT_EQ(run("recover '" + saved.string() + "'").status, 1);  // nothing left
}

TEST_F(Recover, AllSavesEveryOneAndARunningRecordingIsNeverTouched) {
    struct Kind {
        const char *option;
        std::uintmax_t header_bytes;
    };
    size_t started = 0;
    for (const Kind kind : {Kind{"--wav", 44}, Kind{"--quality=radio", 32}}) {
        const pid_t p = start_recording({kind.option});
        const bool recorded = hl::testing::wait_until_recording(recordings_, ++started, kind.header_bytes);
        if (recorded) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        kill_hard(p);
        ASSERT_TRUE(recorded) << kind.option;
    }
    const pid_t running = start_recording();
    if (!hl::testing::wait_until_recording(recordings_, 3, 32)) {
        kill_hard(running);
        FAIL() << "the third recording wrote no sound";
    }

    const Outcome list = run("recover --list");
    EXPECT_NE(list.out.find("WAV"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("LBR 16 kbit/s"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("LBR 8 kbit/s"), std::string::npos) << list.out;

    const fs::path out = dir_ / "out";
    EXPECT_EQ(run("recover --all '" + out.string() + "'").status, 0);
    EXPECT_EQ(recordings(), 1u);  // the running one
    EXPECT_EQ(std::distance(fs::directory_iterator(out), {}), 2);
    EXPECT_EQ(run("recover '" + (dir_ / "x.lbr").string() + "'").status, 1);
    kill_hard(running);

    EXPECT_EQ(run("recover --list extra").status, 2);
    EXPECT_EQ(run("recover").status, 2);
}

TEST_F(Recover, ARecordingsFolderThatIsALinkIsNeitherListedNorEmptied) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    fs::create_directories(recordings_.parent_path());
    fs::create_directory_symlink(elsewhere, recordings_);
    const fs::path planted = elsewhere / "HBL0000000A.lbr";
    hl::testing::write_file(planted.string(), hl::testing::lbr_file(20, 48));
    for (const std::string args : {"recover --list", "recover saved.lbr"}) {
        const Outcome refused = run_in_shell("'" HL_CLI "' " + args);
        EXPECT_EQ(refused.status, 1) << args;
        EXPECT_NE(refused.out.find("harborlark recover: " + recordings_.string() + " is a symbolic link"),
                  std::string::npos)
            << refused.out;
    }
    EXPECT_TRUE(fs::exists(planted));
    EXPECT_FALSE(fs::exists(dir_ / "saved.lbr"));
}

TEST_F(Recover, SecondsZeroRecordsUntilInterruptedAndKeepsTheTake) {
    const pid_t p = start_recording({"-q"}, "0");
    const bool recorded = hl::testing::wait_until_recording(recordings_, 1, 32);
    if (recorded) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int status = interrupt(p);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(status, 0);
    EXPECT_GT(fs::file_size(dir_ / "never.lbr"), 32u + 20 * 8);  // more than a second of frames
    EXPECT_EQ(recordings(), 0u);
}

TEST_F(Recover, ALoudnessTakeIsPcmUntilItsOutputIsCompleteAndStaysWhenItCannotBeWritten) {
    // Ctrl+C ends the take as a limit does: it is measured and coded, and then it goes.
    pid_t p = start_recording({"--loudness"}, "0", "measured.lbr");
    bool recorded = hl::testing::wait_until_recording(recordings_, 1, 44);
    const bool pcm = recorded && fs::directory_iterator(recordings_)->path().extension() == ".wav";
    if (recorded) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(interrupt(p), 0);
    ASSERT_TRUE(recorded);
    EXPECT_TRUE(pcm);
    EXPECT_GT(fs::file_size(dir_ / "measured.lbr"), 32u + 20 * 8);  // more than a second of frames
    EXPECT_EQ(recordings(), 0u);

    // Its output folder gone while it records: the take stays, for recover.
    fs::create_directory(dir_ / "gone");
    p = start_recording({"--loudness"}, "0", "gone/measured.lbr");
    recorded = hl::testing::wait_until_recording(recordings_, 1, 44);
    fs::remove_all(dir_ / "gone");
    if (recorded) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(interrupt(p), 1);
    ASSERT_TRUE(recorded);
    const Outcome list = run("recover --list");
    EXPECT_NE(list.out.find(" WAV "), std::string::npos) << list.out;
    EXPECT_EQ(run("recover '" + (dir_ / "kept.wav").string() + "'").status, 0);
    EXPECT_GT(fs::file_size(dir_ / "kept.wav"), 44u + 8000);
}

TEST_F(Recover, DeviceChoosesTheInputByTheNameOrNumberDevicesGives) {
    const std::string listed = run("devices --json").out;
    const std::string first = "\"wave_inputs\":[{\"device\":0,\"name\":\"";
    const size_t at = listed.find(first);
    ASSERT_NE(at, std::string::npos) << listed;
    const size_t from = at + first.size();
    const std::string name = listed.substr(from, listed.find('"', from) - from);
    for (const std::string &device : {name, std::string("0")}) {
        const Outcome chosen =
            run("record '" + (dir_ / "chosen.wav").string() + "' --seconds 1 --device '" + device + "'");
        EXPECT_EQ(chosen.status, 0) << device << ": " << chosen.out;
        EXPECT_GT(fs::file_size(dir_ / "chosen.wav"), 44u + 8000);
        fs::remove(dir_ / "chosen.wav");
    }
    const Outcome unknown = run_command("'" HL_CLI "' record '" + (dir_ / "none.wav").string() +
                                        "' --seconds 1 --device 'No Such Mic' 2>&1");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.out.find("--device No Such Mic names no sound input (" + name), std::string::npos) << unknown.out;
    EXPECT_FALSE(fs::exists(dir_ / "none.wav"));
}

TEST_F(Recover, OnATerminalPPausesAndQStops) {
    // One second, a pause of three, one more second, then q.
    const Outcome typed =
        run_in_shell("/usr/bin/python3 '" HL_SOURCE_DIR "/tests/cli/keys_in_terminal.py' p...pq 1 0 '" HL_CLI
                     "' record take.lbr --seconds 0 >&2");
    ASSERT_EQ(typed.status, 0) << typed.out;
    EXPECT_NE(typed.out.find("Paused"), std::string::npos) << typed.out;
    EXPECT_NE(typed.out.find("p pauses, q or Ctrl+C stops"), std::string::npos) << typed.out;
    // About two seconds of sound, not the five the take lasted.
    const std::string info = run("info '" + (dir_ / "take.lbr").string() + "'").out;
    const size_t at = info.find("play time:");
    ASSERT_NE(at, std::string::npos) << info;
    const double seconds = std::stod(info.substr(at + 10));
    EXPECT_GT(seconds, 1.4);
    EXPECT_LT(seconds, 3.5);
}

TEST_F(Recover, ATakeThatCannotBeWrittenIsKeptAndTheToolSaysWhereAndWhy) {
    // The recordings folder fills first: the take stops, and what it holds goes to OUT.
    const Outcome limited = run_in_shell("trap '' XFSZ; ulimit -f 20; '" HL_CLI "' record take.wav --seconds 3");
    EXPECT_EQ(limited.status, 1);
    EXPECT_NE(limited.out.find("harborlark record: take.wav: the recording stopped after "), std::string::npos)
        << limited.out;
    EXPECT_NE(limited.out.find(": File too large; the recording so far is kept in take.wav"), std::string::npos)
        << limited.out;
    EXPECT_GT(fs::file_size(dir_ / "take.wav"), 10000u);
    EXPECT_EQ(recordings(), 0u);

    // OUT cannot take it: it stays in the recordings folder, and recover finds it.
    const Outcome full = run_in_shell("'" HL_CLI "' record /dev/full --seconds 1");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.out.find("harborlark record: /dev/full: cannot write it: No space left on device"),
              std::string::npos)
        << full.out;
    EXPECT_NE(full.out.find("the recording is kept in " + recordings_.string() + "/HBL"), std::string::npos)
        << full.out;
    EXPECT_NE(run("recover --list").out.find("0:00.9  LBR 8 kbit/s"), std::string::npos);
}

}  // namespace

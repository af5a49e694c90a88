// Recordings in progress survive their program: where they live, that they are playable at every
// moment, and that only the recordings of programs that are gone are offered for recovery.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "engine/recording_store.h"
#include "tests/engine/engine_fixture.h"

namespace hl::engine::testing {
namespace {

class RecordingStore : public EngineTest {
protected:
    static uint16_t recording(uint16_t kind) {
        uint16_t r = VIRT_WAV_REC_NEW(0, 9, kind);
        set_value(r, PARAM_TIME_LIMIT, 60000);
        EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
        return r;
    }
    static std::vector<std::filesystem::path> files() {
        std::vector<std::filesystem::path> found;
        std::error_code ignored;
        for (auto &entry : std::filesystem::directory_iterator(recordings_directory(), ignored))
            found.push_back(entry.path());
        return found;
    }
    // Records for `ms` in a child process that is then killed, as a crash would end it; with
    // `paused_ms`, the recording is paused that long midway.
    static void record_and_die(uint16_t kind, uint32_t ms, uint32_t paused_ms = 0) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            uint16_t r = VIRT_WAV_REC_NEW(0, 9, kind);
            RecorderParameter limit{};
            limit.type = PARAM_TIME_LIMIT;
            limit.value = 60000;
            VIRT_REC_SET_PARAM(r, &limit);
            if (VIRT_REC_RECORD(r, 1) != STATUS_OK) _exit(3);
            if (paused_ms > 0) {
                hl::platform::advance_clock(ms / 2);
                if (VIRT_REC_PAUSE(r, 1) != STATUS_OK) _exit(4);
                hl::platform::advance_clock(paused_ms);
                if (VIRT_REC_PAUSE(r, 0) != STATUS_OK) _exit(4);
                ms -= ms / 2;
            }
            hl::platform::advance_clock(ms);
            std::raise(SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
};

TEST_F(RecordingStore, ARecordingLivesInThePrivateStateFolder) {
    uint16_t r = recording(RECORDER_LBR);
    ASSERT_EQ(files().size(), 1u);
    EXPECT_EQ(recordings_directory(), state_dir() / "harborlark" / "recordings");
    struct stat st {};
    ASSERT_EQ(stat(recordings_directory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(files()[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(files()[0].filename().string().rfind("HBL", 0), 0u);
    EXPECT_EQ(files()[0].extension(), ".lbr");
    // Ours while we run, even once the recording has ended.
    EXPECT_TRUE(left_recordings().empty());
    hl::platform::advance_clock(1000);
    VIRT_REC_RECORD(r, 0);
    EXPECT_TRUE(left_recordings().empty());
    // Refused even to the process that made the recording: stopping does not give up the file,
    // only deleting the recorder does.
    EXPECT_FALSE(RecordingLock::take(files()[0]));
    VIRT_WAV_REC_DELETE(r);
    EXPECT_TRUE(files().empty());
}

TEST_F(RecordingStore, TheFolderFollowsTheEnvironment) {
    // The value goes straight into a string, so XDG_STATE_HOME must be set when this test starts;
    // HOME may be missing. The checks are EXPECTs so that a failed one still reaches the lines
    // that restore both variables.
    const std::string state = getenv("XDG_STATE_HOME");
    const char *home_value = getenv("HOME");
    const std::string home = home_value != nullptr ? home_value : "";
    setenv("XDG_STATE_HOME", "relative/is/ignored", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(recordings_directory(), "/home/someone/.local/state/harborlark/recordings");
    unsetenv("HOME");
    EXPECT_EQ(recordings_directory(),
              std::filesystem::temp_directory_path() / ("harborlark-" + std::to_string(geteuid())) / "recordings");
    // A HOME that was missing at the start simply stays unset.
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
}

TEST_F(RecordingStore, TheFileIsPlayableWhileTheRecordingRuns) {
    uint16_t wav = recording(RECORDER_WAV);
    hl::platform::advance_clock(1000);
    // This name hides the wav_file helper for the rest of the test.
    const std::filesystem::path wav_file = files()[0];
    Bytes bytes = read(wav_file);
    ASSERT_GT(bytes.size(), 44u + 8000u);
    // The data size leaves out the 44-byte header and the RIFF size the first 8 bytes: a file of
    // 16044 bytes must state 16000 and 16036.
    EXPECT_EQ(read_le32(bytes, 40), bytes.size() - 44);
    EXPECT_EQ(read_le32(bytes, 4), bytes.size() - 8);
    VIRT_WAV_REC_DELETE(wav);

    uint16_t lbr = recording(RECORDER_LBR);
    hl::platform::advance_clock(2000);
    bytes = read(files()[0]);
    size_t end = 32;
    int frames = 0;
    // Hops from length byte to length byte. The zero check keeps the loop from standing still, and
    // a half-written last frame would carry `end` past the size of the file.
    for (; end < bytes.size() && bytes[end] != 0; end += bytes[end]) ++frames;
    EXPECT_EQ(end, bytes.size());  // whole frames only
    // Two seconds hold 41 whole frames of 48 ms; the low bound leaves room for sound not yet
    // written out.
    EXPECT_GE(frames, 20);
    VIRT_WAV_REC_DELETE(lbr);
}

TEST_F(RecordingStore, AKilledRecordingIsOfferedRepairedAndPlayable) {
    record_and_die(RECORDER_WAV, 2500);
    record_and_die(RECORDER_LBR, 3000);
    uint16_t running = recording(RECORDER_LBR);  // never offered
    hl::platform::advance_clock(1000);
    ASSERT_EQ(files().size(), 3u);

    std::vector<LeftRecording> left = left_recordings();
    ASSERT_EQ(left.size(), 2u);
    // The listing promises no order, so sort by type to give each recording a fixed index.
    std::sort(left.begin(), left.end(), [](auto &a, auto &b) { return a.file_type < b.file_type; });
    EXPECT_EQ(left[0].file_type, FILE_WAV);
    EXPECT_EQ(describe_format(left[0]), "WAV");
    EXPECT_GE(left[0].play_ms, 2000u);
    EXPECT_LE(left[0].play_ms, 2500u);
    EXPECT_EQ(left[1].file_type, FILE_LBR);
    // 48 bytes for every 48 ms is 8 bits per millisecond.
    EXPECT_EQ(describe_format(left[1]), "LBR 8 kbit/s");
    EXPECT_GE(left[1].play_ms, 2400u);
    EXPECT_LE(left[1].play_ms, 3000u);

    for (const LeftRecording &recording : left) {
        // The lock lives to the end of the loop body, so the repair and the playback both happen
        // under it. Taking it succeeds only because the listing kept no lock of its own.
        std::optional<RecordingLock> lock = RecordingLock::take(recording.path);
        ASSERT_TRUE(lock);
        EXPECT_FALSE(RecordingLock::take(recording.path));  // one taker at a time
        ASSERT_EQ(repair_left_recording(*lock), STATUS_OK);
        uint16_t player = player_for(recording.path.string());
        ASSERT_NE(player, 0) << recording.path;
        // The length offered before the repair must match what the repaired file plays.
        EXPECT_EQ(static_cast<uint32_t>(get_value(player, PARAM_PLAY_TIME)), recording.play_ms);
        VIRT_WAV_REC_DELETE(player);
    }
    VIRT_WAV_REC_DELETE(running);
}

TEST_F(RecordingStore, AKilledRecordingThatWasPausedKeepsTheSoundOnBothSides) {
    record_and_die(RECORDER_LBR, 3000, 5000);
    const std::vector<LeftRecording> left = left_recordings();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_GE(left[0].play_ms, 2400u);
    EXPECT_LE(left[0].play_ms, 3000u);
}

TEST_F(RecordingStore, AKilledRecordingWithNoSoundIsRemovedNotOffered) {
    record_and_die(RECORDER_WAV, 0);
    record_and_die(RECORDER_LBR, 0);
    ASSERT_EQ(files().size(), 2u);
    // Under a millisecond of sound is still sound, and a file being created is not yet a header.
    std::ofstream(recordings_directory() / "HBL00000001.wav", std::ios::binary).write("", 0);
    // Four bytes at 16 per millisecond are a quarter of a millisecond: the length rounds down to
    // 0, yet the file must stay.
    Bytes wav = wav_file(pcm_format(), Bytes(4, 1));
    std::ofstream(recordings_directory() / "HBL00000002.wav", std::ios::binary)
        .write(reinterpret_cast<const char *>(wav.data()), static_cast<std::streamsize>(wav.size()));

    // The listing itself removes the soundless files, so it has to run before the folder is read
    // below.
    EXPECT_TRUE(left_recordings().empty());
    std::vector<std::string> kept;
    for (const auto &file : files()) kept.push_back(file.filename().string());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"HBL00000001.wav", "HBL00000002.wav"}));
}

TEST_F(RecordingStore, RepairCutsWhatACrashLeftHalfWritten) {
    std::filesystem::create_directories(recordings_directory());
    std::filesystem::permissions(recordings_directory(), std::filesystem::perms::owner_all);
    // A WAV whose sizes lag behind its data and end in half a sample; an LBR file with half a frame.
    Bytes wav = wav_file(pcm_format(), Bytes(1000, 1));
    hl::testing::put_le32(wav, 40, 10);
    wav.push_back(7);
    Bytes lbr = lbr_file(5);
    lbr.push_back(48);
    lbr.push_back(1);
    const std::string wav_name = (recordings_directory() / "HBL00000001.wav").string();
    const std::string lbr_name = (recordings_directory() / "HBL00000002.lbr").string();
    std::ofstream(wav_name, std::ios::binary).write(reinterpret_cast<const char *>(wav.data()), wav.size());
    std::ofstream(lbr_name, std::ios::binary).write(reinterpret_cast<const char *>(lbr.data()), lbr.size());
    std::ofstream(recordings_directory() / "HBL00000003.wav") << "not a recording";
    ASSERT_EQ(left_recordings().size(), 2u);

    ASSERT_EQ(repair_left_recording(*RecordingLock::take(wav_name)), STATUS_OK);
    Bytes repaired = read(wav_name);
    EXPECT_EQ(repaired.size(), 1044u);
    EXPECT_EQ(read_le32(repaired, 40), 1000u);
    EXPECT_EQ(read_le32(repaired, 4), 1036u);
    ASSERT_EQ(repair_left_recording(*RecordingLock::take(lbr_name)), STATUS_OK);
    EXPECT_EQ(read(lbr_name), lbr_file(5));
    EXPECT_EQ(repair_left_recording(*RecordingLock::take(recordings_directory() / "HBL00000003.wav")),
              STATUS_INVALID_HEADER);
}

// The uid of a second user, made when the tests run as root; 0 when there can be none.
uid_t second_user() {
    if (::geteuid() != 0) return 0;
    static const char *kName = "hlrecordings-test";
    if (const passwd *found = ::getpwnam(kName)) return found->pw_uid;
    const std::string add =
        std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ") + kName + " >/dev/null 2>&1";
    if (std::system(add.c_str()) != 0) return 0;
    const passwd *made = ::getpwnam(kName);
    return made != nullptr ? made->pw_uid : 0;
}

TEST_F(RecordingStore, SomeoneElsesRecordingsAreNeverOfferedOrTouched) {
    const uid_t other = second_user();
    if (other == 0) GTEST_SKIP() << "needs root to make a second user";
    namespace fs = std::filesystem;
    const fs::path ours = recordings_directory();
    const fs::path theirs = scratch() / "theirs";
    fs::create_directories(theirs);
    fs::create_directories(ours.parent_path());
    const Bytes take = lbr_file(5);
    auto plant = [&](const fs::path &dir, uid_t owner) {
        const fs::path file = dir / "HBL0000000A.lbr";
        hl::testing::write_file(file.string(), take);
        EXPECT_EQ(::chown(file.c_str(), owner, owner), 0);
        return file;
    };
    auto reset_ours = [&] {
        fs::remove_all(ours);
        fs::create_directories(ours);
        fs::permissions(ours, fs::perms::owner_all);
    };
    struct Case {
        const char *what;
        std::function<fs::path()> arrange;  // the planted file
        const char *refusal;                // "" when the folder passes and the file is left out
    };
    const std::vector<Case> cases = {
        {"our folder a link to another user's",
         [&] {
             fs::remove_all(ours);
             fs::permissions(theirs, fs::perms::owner_all);
             EXPECT_EQ(::chown(theirs.c_str(), other, other), 0);
             fs::create_directory_symlink(theirs, ours);
             return plant(theirs, other);
         },
         "is a symbolic link"},
        {"a folder of another user's",
         [&] {
             reset_ours();
             EXPECT_EQ(::chown(ours.c_str(), other, other), 0);
             return plant(ours, other);
         },
         "belongs to another user"},
        {"our folder open to everyone",
         [&] {
             reset_ours();
             fs::permissions(ours, fs::perms::all);
             return plant(ours, other);
         },
         "is open to other users (mode 0777, not 0700)"},
        {"another user's file in our private folder",
         [&] {
             reset_ours();
             return plant(ours, other);
         },
         ""},
        {"a link to our own recording elsewhere",
         [&] {
             reset_ours();
             const fs::path target = plant(theirs, ::geteuid());
             fs::create_symlink(target, ours / "HBL0000000B.lbr");
             return target;
         },
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path planted = c.arrange();
        std::string refusal;
        EXPECT_TRUE(left_recordings(&refusal).empty());
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        if (c.refusal[0] == '\0') {
            EXPECT_EQ(refusal, "");
        }
        EXPECT_FALSE(RecordingLock::take(ours / planted.filename()).has_value());
        EXPECT_FALSE(RecordingLock::take(ours / "HBL0000000B.lbr").has_value());
        EXPECT_EQ(read(planted.string()), take);  // neither repaired nor removed
    }
    fs::remove_all(ours);
}

TEST_F(RecordingStore, TheLevelFollowsTheSoundRecordedAndPlayed) {
    uint16_t r = recording(RECORDER_WAV);
    EXPECT_EQ(get_value(r, PARAM_LEVEL), 0);
    hl::platform::advance_clock(500);
    const int32_t recorded = get_value(r, PARAM_LEVEL);
    EXPECT_GT(recorded, 12000);
    EXPECT_LT(recorded, 20000);
    VIRT_REC_RECORD(r, 0);
    EXPECT_EQ(get_value(r, PARAM_LEVEL), 0);

    // A second of silence, then a second of full scale.
    Bytes pcm(32000, 0);
    // Offsets divisible by 4 get -30000 and the others 30000, so the sign flips with each sample
    // and the peak stays at 30000.
    for (size_t i = 16000; i < pcm.size(); i += 2) put_le16(pcm, i, static_cast<uint16_t>(i % 4 ? 30000 : -30000));
    uint16_t player = player_for(write("steps.wav", wav_file(pcm_format(), pcm)));
    ASSERT_EQ(VIRT_REC_PLAY(player, 1), STATUS_OK);
    // The clock stops at 500 ms and then at 1500 ms, the middle of each half, well away from the
    // step at 1000 ms.
    hl::platform::advance_clock(500);
    EXPECT_EQ(get_value(player, PARAM_LEVEL), 0);
    hl::platform::advance_clock(1000);
    EXPECT_EQ(get_value(player, PARAM_LEVEL), 30000);
    VIRT_WAV_REC_DELETE(player);
    VIRT_WAV_REC_DELETE(r);
}

}  // namespace
}  // namespace hl::engine::testing

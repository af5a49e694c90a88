#include <sys/resource.h>

#include <csignal>

#include "engine/recording_store.h"
#include "platform/fault_injection.h"
#include "platform/devices/wave.h"
#include "platform/memory.h"
#include "tests/engine/engine_fixture.h"
#include <gmock/gmock.h>

#include "tests/support/save_targets.h"

namespace hl::engine::testing {
namespace {

class Recording : public EngineTest {
protected:
    // The time limit and the message must be set before recording starts. The user value 9 comes
    // back in the notification and tells a recorder from the players, which use 7.
    uint16_t recorder(uint16_t kind, int32_t limit_ms) {
        uint16_t r = VIRT_WAV_REC_NEW(0, 9, kind);
        EXPECT_NE(r, 0);
        set_value(r, PARAM_TIME_LIMIT, limit_ms);
        set_value(r, PARAM_NOTIFY_MESSAGE, kNotify);
        return r;
    }
    // Saves under one fixed name and reads the file back, so a later call replaces the earlier
    // file. The locator points into the local string, which has to live until the call returns.
    // The call also reports the saved size through the locator.
    Bytes saved(uint16_t r) {
        std::string target = path("saved");
        MediaLocator locator{SAVE_FILE, 0xFF, const_cast<char *>(target.c_str()), 0};
        EXPECT_EQ(VIRT_REC_SAVE_AS(r, &locator), STATUS_OK);
        Bytes bytes = read(target);
        EXPECT_EQ(locator.size, bytes.size());
        return bytes;
    }
    const std::vector<Notification> kEnded{{kNotify, NOTIFY_RECORDING_ENDED, 9}};
};

TEST_F(Recording, TenSecondsOfWav) {
    uint16_t r = recorder(RECORDER_WAV, 10000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    EXPECT_EQ(state(r), STATUS_RECORDING);
    // A second start and a playback are both turned away while recording, and neither disturbs the
    // recording: its full length is checked below.
    EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_RECORDING);
    EXPECT_EQ(VIRT_REC_PLAY(r, 1), STATUS_RECORDING);
    hl::platform::advance_clock(10500);
    EXPECT_EQ(notifications(), kEnded);
    EXPECT_EQ(state(r), STATUS_IDLE);
    Bytes file = saved(r);
    ASSERT_EQ(file.size(), 160044u);
    // The RIFF size leaves out its own 8-byte chunk header: 160044 - 8 = 160036. The size at
    // offset 40 counts the samples alone.
    EXPECT_EQ(read_le32(file, 4), 160036u);
    EXPECT_EQ(read_le32(file, 40), 160000u);
    EXPECT_EQ(get_value(r, PARAM_PLAY_TIME), 10000);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, TenSecondsOfLbrAtEightKilobits) {
    uint16_t r = recorder(RECORDER_LBR, 10000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(11000);
    EXPECT_EQ(notifications(), kEnded);
    Bytes file = saved(r);
    EXPECT_EQ(file[0], 32);
    EXPECT_EQ(file[28], 48);
    // 160000 bytes of PCM: 208 frames of 768 bytes, and 256 bytes too few for another.
    EXPECT_EQ(count_lbr_frames(file), 208);
    // The play time counts whole frames, 9984 ms here, not the 10000 ms that were captured.
    EXPECT_EQ(get_value(r, PARAM_PLAY_TIME), 208 * 48);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, TwoLbrRecordersAtOnceRecordAsEachDoesAlone) {
    vw::set_input_source(vw::tone(440));
    auto take = [&](uint16_t r) {
        hl::platform::advance_clock(2500);
        return saved(r);
    };
    const uint16_t first = recorder(RECORDER_LBR, 2000), second = recorder(RECORDER_LBR, 2000);
    set_value(first, PARAM_QUALITY, 4);
    set_value(second, PARAM_QUALITY, 1);
    ASSERT_EQ(VIRT_REC_RECORD(first, 1), STATUS_OK);
    const Bytes first_alone = take(first);
    ASSERT_EQ(VIRT_REC_RECORD(second, 1), STATUS_OK);
    const Bytes second_alone = take(second);
    notifications();

    ASSERT_EQ(VIRT_REC_RECORD(first, 1), STATUS_OK);
    ASSERT_EQ(VIRT_REC_RECORD(second, 1), STATUS_OK);
    EXPECT_EQ(state(second), STATUS_RECORDING);
    hl::platform::advance_clock(2500);
    EXPECT_EQ(notifications(), (std::vector<Notification>{kEnded[0], kEnded[0]}));
    EXPECT_EQ(count_lbr_frames(first_alone), 41);  // 32000 bytes of PCM
    EXPECT_NE(first_alone, second_alone);
    EXPECT_EQ(saved(first), first_alone);
    EXPECT_EQ(saved(second), second_alone);
    VIRT_WAV_REC_DELETE(first);
    VIRT_WAV_REC_DELETE(second);
}

TEST_F(Recording, LbrRecordsWithDataFilesUnderADeepDirectory) {
    // Deeper than the 127 characters the encoder takes in a data path.
    std::filesystem::path deep = scratch();
    while (deep.string().size() < 200) deep /= "a-long-directory-name";
    // The encoder's tables are copied into the deep directory, so the length of the path is the
    // only difficulty left.
    std::filesystem::create_directories(deep);
    for (const char *name : {"TCP32.BIN", "TAT32.BIN"})
        std::filesystem::copy_file(std::filesystem::path(HL_BUILD_DIR) / "data" / name, deep / name);
    setenv("HARBORLARK_DATA_DIR", deep.c_str(), 1);
    uint16_t r = recorder(RECORDER_LBR, 1000);
    EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(1500);
    // The variable belongs to the whole process, so it is set back for the tests that follow,
    // after the recording has ended.
    setenv("HARBORLARK_DATA_DIR", HL_BUILD_DIR "/data", 1);
    EXPECT_EQ(notifications(), kEnded);
    // 16000 bytes of PCM hold 20 whole frames, with 640 bytes left over.
    EXPECT_EQ(count_lbr_frames(saved(r)), 20);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, LimitBetweenOneAndTwoBuffers) {
    uint16_t r = recorder(RECORDER_LBR, 700);  // 11200 bytes: 7680 and 3520
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    // 10 ms before the limit nothing may have ended yet.
    hl::platform::advance_clock(690);
    EXPECT_TRUE(notifications().empty());
    hl::platform::advance_clock(200);
    EXPECT_EQ(notifications(), kEnded);
    // 7680 bytes are exactly 10 frames, and 3520 bytes give 4 with 448 left over.
    EXPECT_EQ(count_lbr_frames(saved(r)), 10 + 4);
    VIRT_WAV_REC_DELETE(r);
}

// A zero limit does not mean unlimited: nothing is kept, yet the recorder stays in the recording
// state until it is stopped. The saved file is then just the 44-byte header.
TEST_F(Recording, LimitZeroRecordsNothingUntilStopped) {
    uint16_t r = recorder(RECORDER_WAV, 0);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(3000);
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(state(r), STATUS_RECORDING);
    EXPECT_EQ(VIRT_REC_RECORD(r, 0), STATUS_OK);
    EXPECT_EQ(notifications(), kEnded);
    EXPECT_EQ(saved(r).size(), 44u);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, NoLimitRecordsAnHourUntilStopped) {
    uint16_t r = recorder(RECORDER_WAV, TIME_LIMIT_NONE);
    EXPECT_EQ(get_value(r, PARAM_TIME_LIMIT), TIME_LIMIT_NONE);
    EXPECT_EQ(set_value(r, PARAM_TIME_LIMIT, -2), STATUS_INVALID_PARAMETER_VALUE);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    for (int minute = 0; minute < 61; ++minute) hl::platform::advance_clock(60000);
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(state(r), STATUS_RECORDING);
    EXPECT_EQ(VIRT_REC_RECORD(r, 0), STATUS_OK);
    EXPECT_EQ(notifications(), kEnded);
    EXPECT_EQ(get_value(r, PARAM_PLAY_TIME), 61 * 60000);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, StopAfterOneSecondKeepsThePartBuffer) {
    uint16_t r = recorder(RECORDER_LBR, 10000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(1000);
    EXPECT_EQ(VIRT_REC_RECORD(r, 0), STATUS_OK);
    EXPECT_EQ(notifications(), kEnded);
    int frames = count_lbr_frames(saved(r));
    // 1000 / 48 rounds down to 20, so the two bounds together demand exactly 20 frames. Losing the
    // part buffer at the stop would give fewer.
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 1000 / 48);
    EXPECT_EQ(get_value(r, PARAM_PLAY_TIME), frames * 48);
    EXPECT_EQ(VIRT_REC_RECORD(r, 0), STATUS_OK);  // not recording: nothing happens
    EXPECT_TRUE(notifications().empty());
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, WavStopWritesEverySampleReceived) {
    uint16_t r = recorder(RECORDER_WAV, 10000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    // 10 ms past the second leaves a partly filled buffer at the stop.
    hl::platform::advance_clock(1010);
    VIRT_REC_RECORD(r, 0);
    // 1010 ms at 16000 bytes per second, nothing lost at the stop.
    EXPECT_EQ(saved(r).size(), 44u + 16160u);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, SecondRecordingOverwritesTheFirst) {
    // Recordings go to this test's own state folder, so they can be counted.
    auto temporaries = [] {
        // rfind with position 0 can match only at the start of the name, so this counts the files
        // whose names begin with HBL.
        int n = 0;
        for (auto &entry : std::filesystem::directory_iterator(recordings_directory()))
            n += entry.path().filename().string().rfind("HBL", 0) == 0;
        return n;
    };
    uint16_t r = recorder(RECORDER_WAV, 1000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(1200);
    EXPECT_EQ(saved(r).size(), 16044u);
    // The second recording is shorter on purpose: bytes left over from the first would make the
    // file larger than 8044.
    set_value(r, PARAM_TIME_LIMIT, 500);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(700);
    EXPECT_EQ(saved(r).size(), 8044u);
    EXPECT_EQ(get_value(r, PARAM_PLAY_TIME), 500);
    // Two recordings leave one temporary file, and deleting the recorder removes that one too.
    EXPECT_EQ(temporaries(), 1);
    VIRT_WAV_REC_DELETE(r);
    EXPECT_EQ(temporaries(), 0);
}

TEST_F(Recording, FailedStartsLeaveThePreviousRecording) {
    uint16_t r = recorder(RECORDER_WAV, 1000);
    // Nothing has been recorded yet, so the save is refused.
    MediaLocator none{SAVE_FILE, 0, const_cast<char *>("x"), 0};
    EXPECT_EQ(VIRT_REC_SAVE_AS(r, &none), STATUS_NOTHING_TO_SAVE);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(1200);
    notifications();
    Bytes first = saved(r);

    vw::Config config;
    // The only input now takes 44.1 kHz stereo, which the recorder does not ask for; after that
    // there is no input at all. Both failures have to come before the previous recording is
    // touched.
    config.inputs[0].accepts = {{44100, 2, 16}};
    vw::configure(config);
    EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_SOUND_CARD_FAILED);
    config.inputs = {};
    vw::configure(config);
    EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_SOUND_CARD_FAILED);
    EXPECT_EQ(state(r), STATUS_IDLE);
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(saved(r), first);
    EXPECT_EQ(get_value(r, PARAM_PLAY_TIME), 1000);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, TheChosenInputDeviceIsTheOneOpened) {
    vw::Config config;
    config.inputs.resize(2);
    config.inputs[0].name = "Broken";
    config.inputs[0].fails_to_open = true;
    config.inputs[1].name = "Microphone";
    vw::configure(config);
    uint16_t r = recorder(RECORDER_LBR, 500);
    EXPECT_EQ(get_value(r, PARAM_INPUT_DEVICE), WAVE_MAPPER);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);  // the first that opens
    hl::platform::advance_clock(700);
    notifications();

    set_value(r, PARAM_INPUT_DEVICE, 0);
    EXPECT_EQ(get_value(r, PARAM_INPUT_DEVICE), 0);
    EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_SOUND_CARD_FAILED);  // no other device instead
    set_value(r, PARAM_INPUT_DEVICE, 1);
    EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(700);
    EXPECT_EQ(notifications(), kEnded);

    RecorderParameter beyond{};
    beyond.type = PARAM_INPUT_DEVICE;
    for (int32_t value : {2, -1, 0x10000}) {
        beyond.value = value;
        EXPECT_EQ(VIRT_REC_SET_PARAM(r, &beyond), STATUS_INVALID_PARAMETER_VALUE) << value;
    }
    EXPECT_EQ(get_value(r, PARAM_INPUT_DEVICE), 1);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, MissingEncoderTables) {
    // The scratch directory holds no encoder tables, so the recording cannot start.
    setenv("HARBORLARK_DATA_DIR", scratch().c_str(), 1);
    uint16_t r = recorder(RECORDER_LBR, 1000);
    EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_FAILED);
    EXPECT_EQ(state(r), STATUS_IDLE);
    // The device was given back: a WAV recorder can take it.
    uint16_t wav = recorder(RECORDER_WAV, 1000);
    EXPECT_EQ(VIRT_REC_RECORD(wav, 1), STATUS_OK);
    VIRT_WAV_REC_DELETE(wav);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, SaveToMemoryOfSixtySecondsAtSixteenKilobits) {
    // Noise fills every frame to the bit budget, as speech does.
    vw::Source noise;
    noise.kind = vw::Source::Kind::pcm;
    noise.format = pcm_format();
    // One second more than the limit, so the source does not run out before the recording ends.
    noise.pcm.resize(61 * 16000);
    // A fixed seed makes the noise the same on every run. The multiplication wraps at 32 bits, and
    // the shift takes the higher bits, as the low bits of such a generator repeat after short
    // cycles.
    uint32_t seed = 1;
    for (uint8_t &byte : noise.pcm) byte = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    vw::set_input_source(noise);
    uint16_t r = recorder(RECORDER_LBR, 60000);
    set_value(r, PARAM_QUALITY, 4);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(61000);
    EXPECT_EQ(notifications(), kEnded);
    Bytes file = saved(r);
    // 60 seconds are 960000 bytes of PCM, exactly 1250 frames with nothing left over.
    EXPECT_EQ(count_lbr_frames(file), 1250);
    // The result has to be larger than 64 KiB, so that the memory save below is tested with a size
    // that does not fit in 16 bits.
    EXPECT_GT(file.size(), 65536u);
    // The locator starts with no data: the call allocates the block and fills in the pointer, size
    // and type.
    MediaLocator memory{SAVE_MEMORY, 0xFF, nullptr, 0};
    ASSERT_EQ(VIRT_REC_SAVE_AS(r, &memory), STATUS_OK);
    EXPECT_EQ(memory.file_type, FILE_LBR);
    ASSERT_EQ(memory.size, file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), static_cast<uint8_t *>(memory.data)));
    // The block now belongs to the caller, who gets its handle back from the pointer and must
    // unlock and free it.
    HGLOBAL block = GlobalHandle(memory.data);
    EXPECT_EQ(GlobalSize(block), file.size());
    GlobalUnlock(block);
    GlobalFree(block);
    // Kind 3 is neither a file nor a memory target. A null locator, by contrast, is reported as a
    // bad value.
    MediaLocator odd{3, 0, nullptr, 0};
    EXPECT_EQ(VIRT_REC_SAVE_AS(r, &odd), STATUS_INVALID_PARAMETER_TYPE);
    EXPECT_EQ(VIRT_REC_SAVE_AS(r, nullptr), STATUS_INVALID_PARAMETER_VALUE);
    VIRT_WAV_REC_DELETE(r);
}

// Writes fail with EFBIG beyond `bytes` while this lives.
class FileSizeLimit {
public:
    // Crossing the limit raises SIGXFSZ, which ends the process by default; ignoring it lets the
    // write return an error instead. The signal stays ignored after the destructor has run.
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit small = old_;
        // Only the soft limit is lowered. The hard limit stays as it was, which is what allows the
        // destructor to raise the soft one again without privileges.
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

TEST_F(Recording, FailedSaveKeepsTheOldTarget) {
    uint16_t r = recorder(RECORDER_WAV, 500);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(700);
    // The old target is three bytes that no WAV file could be mistaken for.
    std::string target = write("keep.wav", Bytes{1, 2, 3});
    MediaLocator locator{SAVE_FILE, 0, const_cast<char *>(target.c_str()), 0};
    {
        // The recording saves as 8044 bytes, so a limit of 4000 makes the write fail midway. The
        // limit covers just the save; the recording was finished before it.
        FileSizeLimit limit(4000);
        EXPECT_EQ(VIRT_REC_SAVE_AS(r, &locator), STATUS_FAILED);
    }
    EXPECT_EQ(read(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch()), {}), 1);  // no part file left
    // A target that cannot be created has its own status, different from a write that fails later.
    std::string nowhere = path("no/such/dir/x.wav");
    locator.data = nowhere.data();
    EXPECT_EQ(VIRT_REC_SAVE_AS(r, &locator), STATUS_OPEN_OUTPUT_FAILED);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, SaveTreatsTargetsAsTheUserNamedThem) {
    uint16_t r = recorder(RECORDER_WAV, 500);
    // A finished recording is needed first; without one a save would be refused for having nothing
    // to save, whatever the target.
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(700);
    const auto faults = hl::testing::save_target_faults(scratch(), [r](const std::string &target, bool) {
        MediaLocator locator{SAVE_FILE, 0, const_cast<char *>(target.c_str()), 0};
        const uint16_t status = VIRT_REC_SAVE_AS(r, &locator);
        // A refusal must be "cannot create the target"; anything else counts as not refused.
        return status != STATUS_OPEN_OUTPUT_FAILED;
    });
    EXPECT_THAT(faults, ::testing::IsEmpty());
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, WriteErrorStopsAndKeepsWhatWasWritten) {
    uint16_t r = recorder(RECORDER_WAV, 10000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    {
        // Three seconds bring 48000 bytes, so the recording file hits the limit on the way. The
        // limit is lifted before saving, so the save itself cannot fail on it.
        FileSizeLimit limit(20000);
        hl::platform::advance_clock(3000);
    }
    EXPECT_EQ(notifications(), kEnded);
    EXPECT_EQ(state(r), STATUS_IDLE);
    EXPECT_EQ(VIRT_REC_RECORD(r, 0), STATUS_WRITE_FAILED);  // told once
    EXPECT_EQ(VIRT_REC_RECORD(r, 0), STATUS_OK);
    Bytes file = saved(r);
    EXPECT_GE(file.size(), 44u);
    // The result may be anything from a bare header up to the limit, depending on which write
    // failed.
    EXPECT_LE(file.size(), 20000u);
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, AFullRecordingsFolderStopsTheTakeAndKeepsItWholeForRecovery) {
    vw::set_input_source(vw::tone(440));
    for (uint16_t kind : {RECORDER_WAV, RECORDER_LBR}) {
        SCOPED_TRACE(kind);
        uint16_t r = recorder(kind, 10000);
        ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
        hl::platform::faults::disk_full_after(kind == RECORDER_WAV ? 30001 : 501);  // mid-sample, mid-frame
        hl::platform::advance_clock(3000);
        hl::platform::faults::reset();
        EXPECT_EQ(notifications(), kEnded);
        EXPECT_EQ(VIRT_REC_RECORD(r, 0), STATUS_WRITE_FAILED);
        const RecorderStopReason reason = stop_reason(r);
        EXPECT_EQ(reason.reason, STOP_REASON_WRITE_FAILED);
        EXPECT_EQ(reason.system_error, ENOSPC);
        ASSERT_NE(reason.file, nullptr);
        const std::string kept = reason.file;
        EXPECT_EQ(std::filesystem::path(kept).parent_path(), recordings_directory());
        const Bytes file = read(kept);
        EXPECT_GT(reason.recorded_ms, 0u);
        if (kind == RECORDER_LBR) {
            size_t end = 32;
            while (end < file.size()) end += file[end];
            EXPECT_EQ(end, file.size());  // no frame cut short
            EXPECT_EQ(reason.recorded_ms, uint32_t(count_lbr_frames(file)) * 48);
        }
        VIRT_WAV_REC_DELETE(r);
        EXPECT_EQ(read(kept), file);
        const auto left = left_recordings();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].path, kept);
        std::filesystem::remove(kept);
    }
}

TEST_F(Recording, AFailedSaveKeepsTheTakeForRecoveryAndAGoodSaveLetsItGo) {
    uint16_t r = recorder(RECORDER_LBR, 1000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(1500);
    EXPECT_EQ(stop_reason(r).reason, STOP_REASON_NONE);
    std::string nowhere = path("no/such/dir/x.lbr");
    MediaLocator locator{SAVE_FILE, 0, nowhere.data(), 0};
    EXPECT_EQ(VIRT_REC_SAVE_AS(r, &locator), STATUS_OPEN_OUTPUT_FAILED);
    const RecorderStopReason reason = stop_reason(r);
    EXPECT_EQ(reason.reason, STOP_REASON_SAVE_FAILED);
    EXPECT_EQ(reason.system_error, ENOENT);
    EXPECT_EQ(reason.recorded_ms, 20u * 48);
    const std::string kept = reason.file;
    VIRT_WAV_REC_DELETE(r);
    EXPECT_TRUE(std::filesystem::exists(kept));
    std::filesystem::remove(kept);

    r = recorder(RECORDER_LBR, 1000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(1500);
    EXPECT_EQ(VIRT_REC_SAVE_AS(r, &locator), STATUS_OPEN_OUTPUT_FAILED);
    const std::string second = stop_reason(r).file;
    saved(r);
    VIRT_WAV_REC_DELETE(r);
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(Recording, ALostDeviceEndsTheTakeWithWhatItRecordedAndSaysSo) {
    for (uint16_t kind : {RECORDER_WAV, RECORDER_LBR}) {
        SCOPED_TRACE(kind);
        uint16_t r = recorder(kind, 10000);
        ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
        hl::platform::advance_clock(2500);
        vw::update();
        vw::unplug_input(0);
        hl::platform::advance_clock(500);
        EXPECT_EQ(notifications(), kEnded);
        EXPECT_EQ(state(r), STATUS_IDLE);
        const RecorderStopReason reason = stop_reason(r);
        EXPECT_EQ(reason.reason, STOP_REASON_DEVICE_LOST);
        // Every byte the device gave, up to the last whole frame for LBR.
        EXPECT_GE(reason.recorded_ms, 2500u - (kind == RECORDER_LBR ? 48 : 0));
        EXPECT_LE(reason.recorded_ms, 2500u);
        EXPECT_EQ(VIRT_REC_RECORD(r, 0), STATUS_OK);
        VIRT_WAV_REC_DELETE(r);
        vw::configure({});
    }
}

TEST_F(Recording, SoundInLongBurstsIsRecordedWholeOrTheTakeStopsAtTheGap) {
    vw::set_input_source(vw::tone(440));
    uint16_t r = recorder(RECORDER_WAV, 5000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(5500);
    notifications();
    const Bytes steady = saved(r);
    ASSERT_EQ(steady.size(), 44u + 80000);

    vw::Config bursty;
    bursty.inputs[0].burst_ms = 2000;
    vw::configure(bursty);
    vw::set_input_source(vw::tone(440));
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(5500);
    EXPECT_TRUE(notifications().empty());  // the third burst is not in yet
    hl::platform::advance_clock(1000);
    EXPECT_EQ(notifications(), kEnded);
    EXPECT_EQ(saved(r), steady);
    EXPECT_EQ(stop_reason(r).reason, STOP_REASON_NONE);

    // A burst longer than the device keeps: what came before the gap, and a clear stop.
    bursty.inputs[0].burst_ms = 12000;
    vw::configure(bursty);
    vw::set_input_source(vw::tone(440));
    set_value(r, PARAM_TIME_LIMIT, 20000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(13000);
    EXPECT_EQ(notifications(), kEnded);
    EXPECT_EQ(VIRT_REC_RECORD(r, 0), STATUS_OK);
    const RecorderStopReason reason = stop_reason(r);
    EXPECT_EQ(reason.reason, STOP_REASON_INPUT_OVERRUN);
    EXPECT_GE(reason.recorded_ms, 10000u);
    EXPECT_LE(reason.recorded_ms, 10500u);
    const Bytes cut = saved(r);
    ASSERT_GT(cut.size(), steady.size());
    EXPECT_TRUE(std::equal(steady.begin() + 44, steady.end(), cut.begin() + 44));  // the same start, no gap
    VIRT_WAV_REC_DELETE(r);
}

TEST_F(Recording, APausedTakeGoesOnInTheSameFileAndItsPauseDoesNotCount) {
    vw::set_input_source(vw::tone(440));
    for (uint16_t kind : {RECORDER_WAV, RECORDER_LBR}) {
        SCOPED_TRACE(kind);
        uint16_t r = recorder(kind, 3000);
        EXPECT_EQ(VIRT_REC_PAUSE(r, 1), STATUS_IDLE);
        ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
        hl::platform::advance_clock(3500);
        notifications();
        const Bytes steady = saved(r);

        vw::configure({});
        vw::set_input_source(vw::tone(440));
        ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
        hl::platform::advance_clock(1010);
        ASSERT_EQ(VIRT_REC_PAUSE(r, 1), STATUS_OK);
        EXPECT_EQ(VIRT_REC_PAUSE(r, 1), STATUS_OK);
        hl::platform::advance_clock(5000);
        EXPECT_TRUE(notifications().empty());
        EXPECT_EQ(state(r), STATUS_RECORDING);
        EXPECT_EQ(VIRT_REC_PLAY(r, 1), STATUS_RECORDING);
        EXPECT_EQ(get_value(r, PARAM_LEVEL), 0);
        ASSERT_EQ(VIRT_REC_PAUSE(r, 0), STATUS_OK);
        hl::platform::advance_clock(1900);
        EXPECT_TRUE(notifications().empty());
        hl::platform::advance_clock(600);
        EXPECT_EQ(notifications(), kEnded);
        const Bytes paused = saved(r);
        if (kind == RECORDER_WAV) {
            EXPECT_EQ(paused, steady);  // every sample, none of the pause
        } else {
            // One frame's sound at most is lost at the joint.
            EXPECT_GE(count_lbr_frames(paused), count_lbr_frames(steady) - 1);
            EXPECT_LE(count_lbr_frames(paused), count_lbr_frames(steady));
        }
        VIRT_WAV_REC_DELETE(r);
    }
    EXPECT_EQ(VIRT_REC_PAUSE(0x7777, 1), STATUS_NO_OBJECT);
}

TEST_F(Recording, DestroyingARecorderEndsItsRecording) {
    uint16_t r = recorder(RECORDER_LBR, 10000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(500);
    // Deleting a running recorder stops it first, so the caller is still told of the end.
    VIRT_WAV_REC_DELETE(r);
    EXPECT_EQ(notifications(), kEnded);
    // The handle is no longer valid, and the helper returns the value field it had set to zero.
    EXPECT_EQ(get_value(r, PARAM_STATE), 0);
    hl::platform::advance_clock(500);  // its timer is gone
}

// A window procedure has no argument for test data, so it collects what it hears in this variable.
std::vector<Notification> told_caller;

// Keeps just the notify messages and leaves all others, such as those of window creation, to the
// default handling.
LRESULT caller_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kNotify) told_caller.push_back({message, wparam, lparam});
    return DefWindowProc(window, message, wparam, lparam);
}

// The caller's window keeps timers of its own, numbered from 1, beside the recorder's poll.
TEST_F(Recording, TheCallersWindowTimersLeaveThePollAlone) {
    WNDCLASS window_class{};
    window_class.lpfnWndProc = caller_procedure;
    window_class.lpszClassName = "RecordingCaller";
    RegisterClass(&window_class);
    HWND window = CreateWindow("RecordingCaller", "", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(window, 0);
    uint16_t r = VIRT_WAV_REC_NEW(window, 9, RECORDER_LBR);
    set_value(r, PARAM_TIME_LIMIT, 1000);
    set_value(r, PARAM_NOTIFY_MESSAGE, kNotify);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    // Setting a timer with an id already in use on a window replaces that timer. Had the
    // recorder's poll used an id from 1 to 16, these calls, made after recording began, would take
    // it over and the recording would not end.
    for (UINT id = 1; id <= 16; ++id) SetTimer(window, id, 100, nullptr);
    // Starts the list empty, so that it can be compared whole with the one expected notification.
    told_caller.clear();
    hl::platform::advance_clock(1500);
    EXPECT_EQ(told_caller, kEnded);  // ended by its own poll at the limit
    EXPECT_EQ(get_value(r, PARAM_PLAY_TIME), 20 * 48);
    // The recorder was given this window for its messages, so it is deleted while the window still
    // exists.
    VIRT_WAV_REC_DELETE(r);
    DestroyWindow(window);
}

}  // namespace
}  // namespace hl::engine::testing

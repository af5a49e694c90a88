// The sound engine under injected faults, through its exports: recordings cut
// short by write errors, saves and playbacks that meet read errors, and global
// memory that runs out where a recording or playback starts or a save copies.
#include <algorithm>

#include "engine/hlsound.h"
#include "platform/memory.h"
#include "tests/robustness/fault_fixture.h"

namespace hl::robustness {
namespace {

constexpr UINT kNotify = 1026;

uint32_t get32(const Bytes &b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

class EngineFaults : public FaultTest {
protected:
    void TearDown() override {
        for (uint16_t handle : handles_) VIRT_WAV_REC_DELETE(handle);
        FaultTest::TearDown();
    }

    uint16_t recorder(uint16_t kind, int32_t limit_ms) {
        const uint16_t r = VIRT_WAV_REC_NEW(0, 9, kind);
        EXPECT_NE(r, 0);
        handles_.push_back(r);
        set(r, PARAM_TIME_LIMIT, limit_ms);
        set(r, PARAM_NOTIFY_MESSAGE, kNotify);
        return r;
    }

    uint16_t player(const std::string &file) {
        MediaLocator source{SOURCE_FILE, 0, const_cast<char *>(file.c_str()), static_cast<uint32_t>(file.size())};
        const uint16_t p = CREATE_PLAYER(0, 7, &source);
        EXPECT_NE(p, 0);
        handles_.push_back(p);
        EXPECT_EQ(VIRT_PLAY_LOAD(p, &source), STATUS_OK);
        set(p, PARAM_NOTIFY_MESSAGE, kNotify);
        return p;
    }

    static void set(uint16_t handle, uint16_t type, int32_t value) {
        RecorderParameter parameter{};
        parameter.type = type;
        parameter.value = value;
        EXPECT_EQ(VIRT_REC_SET_PARAM(handle, &parameter), STATUS_OK);
    }

    static uint16_t state(uint16_t handle) {
        RecorderParameter parameter{};
        parameter.type = PARAM_STATE;
        return VIRT_REC_GET_PARAM(handle, &parameter);
    }

    // A finished recording of `ms` milliseconds.
    uint16_t recorded(uint16_t kind, int32_t ms) {
        const uint16_t r = recorder(kind, ms);
        EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
        hl::platform::advance_clock(static_cast<uint32_t>(ms) + 1000);
        EXPECT_EQ(state(r), STATUS_IDLE);
        drain_messages();
        return r;
    }

    // The recorder's last recording, through a save to memory.
    static Bytes saved(uint16_t r) {
        MediaLocator target{SAVE_MEMORY, 0, nullptr, 0};
        EXPECT_EQ(VIRT_REC_SAVE_AS(r, &target), STATUS_OK);
        if (target.data == nullptr) return {};
        const auto *p = static_cast<const uint8_t *>(target.data);
        Bytes bytes(p, p + target.size);
        GlobalFree(GlobalHandle(target.data));
        return bytes;
    }

    // Plays a recorder's recording or a player to its end; what the device was given.
    static Bytes played_through(uint16_t handle, uint32_t ms) {
        vw::configure(vw::Config{});
        EXPECT_EQ(VIRT_REC_PLAY(handle, 1), STATUS_OK);
        hl::platform::advance_clock(ms);
        EXPECT_EQ(state(handle), STATUS_IDLE);
        return vw::played(0).bytes;
    }

    std::vector<uint16_t> handles_;
};

struct Interruption {
    const char *name;
    uint16_t kind;
    void (*arm)(uint64_t bytes);
};

class InterruptedRecording : public EngineFaults, public ::testing::WithParamInterface<Interruption> {};

// The recording stops at the fault, keeps every byte written before it, and
// plays exactly what it kept. (A WAV recording whose writes keep failing cannot
// patch its sizes, so it has no failing-write case here.)
TEST_P(InterruptedRecording, KeepsWhatWasWrittenAndPlaysIt) {
    const Interruption &c = GetParam();
    const bool lbr = c.kind == RECORDER_LBR;
    const uint64_t budget = lbr ? 32 + 600 : 44 + 5000;
    const uint16_t r = recorder(c.kind, 10000);
    c.arm(budget);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(4000);  // far less than the time limit
    EXPECT_EQ(state(r), STATUS_IDLE);
    EXPECT_EQ(drain_messages(), std::vector<UINT>{kNotify});
    faults::reset();

    const Bytes file = saved(r);
    if (lbr) {
        // A frame the fault cut short is dropped: the file ends with a whole frame.
        EXPECT_LE(file.size(), budget);
        EXPECT_GT(file.size(), budget - 256);
        size_t end = 32;
        while (end < file.size()) end += file[end];
        EXPECT_EQ(end, file.size());
    } else {
        // A WAV recording's sizes, patched after each buffer, count against the budget too.
        EXPECT_LE(file.size(), budget);
        EXPECT_GE(file.size(), budget - 16);
    }
    if (lbr) {
        const size_t frames = complete_frames(file);
        EXPECT_GE(frames, 600u / 48 - 1);
        EXPECT_EQ(played_through(r, 3000).size(), frames * 768);
    } else {
        EXPECT_EQ(get32(file, 4), file.size() - 8);
        EXPECT_EQ(get32(file, 40), file.size() - 44);
        EXPECT_EQ(played_through(r, 3000), Bytes(file.begin() + 44, file.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, InterruptedRecording,
                         ::testing::Values(Interruption{"LbrFailingWrite", RECORDER_LBR, faults::fail_writes_after},
                                           Interruption{"LbrShortWrite", RECORDER_LBR, faults::short_write_after},
                                           Interruption{"LbrDiskFull", RECORDER_LBR, faults::disk_full_after},
                                           Interruption{"WavShortWrite", RECORDER_WAV, faults::short_write_after},
                                           Interruption{"WavDiskFull", RECORDER_WAV, faults::disk_full_after}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EngineFaults, AHeaderThatCannotBeWrittenFailsTheStartAndKeepsTheLastRecording) {
    const uint16_t r = recorded(RECORDER_LBR, 1000);
    const Bytes before = saved(r);
    faults::disk_full_after(10);
    EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_WRITE_FAILED);
    EXPECT_EQ(state(r), STATUS_IDLE);
    faults::reset();
    EXPECT_EQ(saved(r), before);
}

TEST_F(EngineFaults, AReadErrorWhileSavingLeavesThePreviousFileAndNoPartFile) {
    const uint16_t r = recorded(RECORDER_LBR, 2000);
    const std::string target = write("message.lbr", Bytes{1, 2, 3});
    MediaLocator file{SAVE_FILE, 0, const_cast<char *>(target.c_str()), 0};
    faults::fail_reads_after(100);
    EXPECT_EQ(VIRT_REC_SAVE_AS(r, &file), STATUS_FAILED);
    EXPECT_EQ(read(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(directory(), std::vector<std::string>{"message.lbr"});

    faults::fail_reads_after(100);
    MediaLocator memory{SAVE_MEMORY, 0, nullptr, 0};
    EXPECT_EQ(VIRT_REC_SAVE_AS(r, &memory), STATUS_FAILED);
    EXPECT_EQ(memory.data, nullptr);
    EXPECT_EQ(memory.size, 0u);
}

TEST_F(EngineFaults, ReadErrorsInAPlayerGiveTheirStatusAndKeepItLoaded) {
    const Bytes wav = wav_file(24000);  // three seconds
    const uint16_t p = player(write("three.wav", wav));

    // The header takes 44 bytes to check: reads of 12, 8, 16 and 8.
    faults::fail_reads_after(20);
    EXPECT_EQ(VIRT_REC_PLAY(p, 1), STATUS_READ_FAILED);  // the format record
    faults::fail_reads_after(44);
    EXPECT_EQ(VIRT_REC_PLAY(p, 1), STATUS_READ_FAILED);  // priming
    EXPECT_EQ(state(p), STATUS_IDLE);
    EXPECT_EQ(drain_messages(), std::vector<UINT>{});

    // In mid-playback: it stops, as by stop, and says so.
    faults::fail_reads_after(44 + 2 * 22000);
    vw::configure(vw::Config{});
    ASSERT_EQ(VIRT_REC_PLAY(p, 1), STATUS_OK);
    hl::platform::advance_clock(5000);
    EXPECT_EQ(state(p), STATUS_IDLE);
    EXPECT_EQ(drain_messages(), std::vector<UINT>{kNotify});
    // The first buffer played out; the refill after it failed and the stop cut the second short.
    const Bytes played = vw::played(0).bytes;
    EXPECT_GE(played.size(), 22000u);
    EXPECT_LT(played.size(), 2 * 22000u);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), wav.begin() + 44));

    faults::reset();
    EXPECT_EQ(played_through(p, 5000), Bytes(wav.begin() + 44, wav.end()));
}

TEST_F(EngineFaults, MemoryThatRunsOutGivesNoMemoryAndLosesNothing) {
    const uint16_t r = recorded(RECORDER_LBR, 1000);
    const Bytes before = saved(r);
    // Each of the four buffers of a long recording, in turn.
    set(r, PARAM_TIME_LIMIT, 10000);
    for (uint32_t blocks = 0; blocks < 4; ++blocks) {
        faults::fail_alloc_after(blocks);
        EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_NO_MEMORY) << blocks << " blocks";
        EXPECT_EQ(state(r), STATUS_IDLE);
    }
    faults::fail_alloc_after(0);
    EXPECT_EQ(VIRT_REC_PLAY(r, 1), STATUS_NO_MEMORY);
    MediaLocator memory{SAVE_MEMORY, 0, nullptr, 0};
    EXPECT_EQ(VIRT_REC_SAVE_AS(r, &memory), STATUS_NO_MEMORY);
    EXPECT_EQ(memory.data, nullptr);
    faults::reset();
    EXPECT_EQ(drain_messages(), std::vector<UINT>{});
    EXPECT_EQ(saved(r), before);
    EXPECT_EQ(played_through(r, 3000).size(), complete_frames(before) * 768);
    // The devices were all closed again: a new recording starts.
    EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    EXPECT_EQ(VIRT_REC_RECORD(r, 0), STATUS_OK);
}

TEST_F(EngineFaults, DevicesThatFailToOpenGiveSoundCardFailureAndLoseNothing) {
    const uint16_t r = recorded(RECORDER_LBR, 1000);
    const Bytes before = saved(r);
    vw::Config broken;
    broken.inputs[0].fails_to_open = true;
    broken.outputs[0].fails_to_open = true;
    vw::configure(broken);
    EXPECT_EQ(VIRT_REC_RECORD(r, 1), STATUS_SOUND_CARD_FAILED);
    EXPECT_EQ(VIRT_REC_PLAY(r, 1), STATUS_SOUND_CARD_FAILED);
    EXPECT_EQ(state(r), STATUS_IDLE);
    EXPECT_EQ(drain_messages(), std::vector<UINT>{});
    EXPECT_EQ(saved(r), before);
}

TEST_F(EngineFaults, AnInputThatGoesAwayEndsTheRecordingWhichKeepsWhatCameBefore) {
    const uint16_t r = recorder(RECORDER_LBR, 10000);
    ASSERT_EQ(VIRT_REC_RECORD(r, 1), STATUS_OK);
    hl::platform::advance_clock(1500);
    vw::unplug_input(0);
    hl::platform::advance_clock(3000);
    EXPECT_EQ(state(r), STATUS_IDLE);
    EXPECT_EQ(drain_messages(), std::vector<UINT>{kNotify});
    const Bytes file = saved(r);
    const size_t frames = complete_frames(file);
    EXPECT_GE(frames, 2 * 7680u / 768);  // at least the buffers filled before it went
    EXPECT_EQ(played_through(r, 5000).size(), frames * 768);
}

TEST_F(EngineFaults, AnOutputThatGoesAwayEndsThePlaybackWithItsNotification) {
    const Bytes wav = wav_file(24000);
    const uint16_t p = player(write("three.wav", wav));
    ASSERT_EQ(VIRT_REC_PLAY(p, 1), STATUS_OK);
    hl::platform::advance_clock(500);
    vw::unplug_output(0);
    hl::platform::advance_clock(4000);
    EXPECT_EQ(state(p), STATUS_IDLE);
    EXPECT_EQ(drain_messages(), std::vector<UINT>{kNotify});
    const Bytes played = vw::played(0).bytes;
    EXPECT_LT(played.size(), 24000u * 2);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), wav.begin() + 44));
}

}  // namespace
}  // namespace hl::robustness

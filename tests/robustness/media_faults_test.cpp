// The media library under injected faults, as a host program calls it: the
// recorder interface's road from a recording to a saved file, and the sound
// window's load and render when reads fail or memory runs out.
#include "media/hlmedia.h"
#include "tests/robustness/allocation_faults.h"
#include "tests/robustness/fault_fixture.h"

namespace hl::robustness {
namespace {

constexpr uint16_t kId = 1;

class RecorderInterfaceFaults : public FaultTest {
protected:
    void SetUp() override {
        FaultTest::SetUp();
        window_ = CreateWindow("STATIC", "host", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
        ASSERT_NE(window_, 0);
    }
    void TearDown() override {
        HLRECDESTROYPDB(window_, kId);
        DestroyWindow(window_);
        FaultTest::TearDown();
    }
    uint16_t save(const std::string &target) {
        MediaLocator locator{SAVE_FILE, 0, const_cast<char *>(target.c_str()), 0};
        return HLRECSAVE(window_, kId, &locator);
    }
    HWND window_ = 0;
};

TEST_F(RecorderInterfaceFaults, ADiskThatFillsStopsTheRecordingWhichStillPlaysAndSaves) {
    ASSERT_EQ(HLRECCREATEPDB(window_, kId, 1), 0);
    RecorderParameter limit{PARAM_TIME_LIMIT, 0, {}};
    limit.value = 20000;
    ASSERT_EQ(HLRECSETPARAMETER(window_, kId, &limit), 0);
    faults::disk_full_after(32 + 1000);
    ASSERT_EQ(HLRECRECORD(window_, kId, 1), 0);
    hl::platform::advance_clock(5000);
    EXPECT_EQ(HLRECISBUSY(window_, kId), HLREC_IDLE);
    faults::reset();

    const std::string target = path("message.lbr");
    ASSERT_EQ(save(target), 0);
    const Bytes kept = read(target);
    // The frame the full disk cut short is dropped, so the file ends with a whole frame.
    ASSERT_LE(kept.size(), 32u + 1000u);
    ASSERT_GT(kept.size(), 32u + 1000u - 256u);
    const size_t frames = complete_frames(kept);
    ASSERT_GT(frames, 0u);
    size_t end = 32;
    while (end < kept.size()) end += kept[end];
    EXPECT_EQ(end, kept.size());

    RecorderParameter time{PARAM_PLAY_TIME, 0, {}};
    ASSERT_EQ(HLRECGETPARAMETER(window_, kId, &time), 0);
    EXPECT_EQ(time.value, static_cast<int32_t>(frames * 48));
    ASSERT_EQ(HLRECPLAY(window_, kId, 1), 0);
    hl::platform::advance_clock(static_cast<uint32_t>(time.value) + 3000);
    EXPECT_EQ(HLRECISBUSY(window_, kId), HLREC_IDLE);
    EXPECT_EQ(vw::played(0).bytes.size(), frames * 768);

    // A save that cannot read the recording leaves the saved file as it was.
    faults::fail_reads_after(0);
    EXPECT_EQ(save(target), STATUS_FAILED);
    faults::reset();
    EXPECT_EQ(read(target), kept);
    EXPECT_EQ(directory(), std::vector<std::string>{"message.lbr"});
}

TEST_F(RecorderInterfaceFaults, AnEntryThatCannotBeRecordedGivesNoMemory) {
    {
        NewFails no_memory(1);
        EXPECT_EQ(HLRECCREATEPDB(window_, kId, 1), STATUS_NO_MEMORY);
    }
    EXPECT_EQ(HLRECISBUSY(window_, kId), STATUS_NOT_FOUND);
    EXPECT_EQ(HLRECCREATEPDB(window_, kId, 1), 0);
}

class SoundWindowFaults : public FaultTest {
protected:
    void TearDown() override {
        if (info_ != nullptr) HLSOUNDDESTROYPDB(info_);
        FaultTest::TearDown();
    }
    uint16_t load_file(const std::string &name) {
        return HLSOUNDLOAD(info_, name.c_str(), static_cast<uint32_t>(name.size()), HLSOUND_FILE_NAME);
    }
    uint16_t load_image(const Bytes &image) {
        return HLSOUNDLOAD(info_, image.data(), static_cast<uint32_t>(image.size()), HLSOUND_MEMORY_IMAGE);
    }
    // Renders and plays to the end; what the device was given.
    Bytes rendered() {
        vw::configure(vw::Config{});
        EXPECT_EQ(HLSOUNDRENDER(info_), 0);
        hl::platform::advance_clock(6000);
        return vw::played(0).bytes;
    }
    SoundInfo *info_ = nullptr;
};

TEST_F(SoundWindowFaults, ReadErrorsFailTheLoadOrTheRenderAndKeepTheEarlierSound) {
    info_ = HLSOUNDCREATEPDB(0);
    ASSERT_NE(info_, nullptr);
    const Bytes first = wav_file(8000), second = wav_file(4000);
    const std::string name = write("second.wav", second);
    faults::fail_reads_after(0);
    EXPECT_EQ(load_file(name), 1);  // nothing was loaded before
    faults::reset();
    ASSERT_EQ(load_image(first), 0);
    faults::fail_reads_after(0);
    EXPECT_EQ(load_file(name), 5);
    faults::reset();
    EXPECT_EQ(rendered(), Bytes(first.begin() + 44, first.end()));

    // A read error while priming the first buffer fails the render; the sound stays loaded.
    ASSERT_EQ(load_file(name), 0);
    faults::fail_reads_after(0);
    EXPECT_EQ(HLSOUNDRENDER(info_), 1);
    faults::reset();
    EXPECT_EQ(rendered(), Bytes(second.begin() + 44, second.end()));
}

TEST_F(SoundWindowFaults, MemoryThatRunsOutFailsTheCallAndKeepsTheEarlierSound) {
    {
        NewFails no_memory(1);
        EXPECT_EQ(HLSOUNDCREATEPDB(0), nullptr);
    }
    info_ = HLSOUNDCREATEPDB(0);
    ASSERT_NE(info_, nullptr);
    const Bytes first = wav_file(8000), second = wav_file(4000);
    ASSERT_EQ(load_image(first), 0);
    {
        NewFails no_memory(second.size());  // the copy of the image
        EXPECT_EQ(load_image(second), 5);
    }
    {
        NewFails no_memory(16000);  // the playback buffers
        EXPECT_EQ(HLSOUNDRENDER(info_), 1);
    }
    EXPECT_EQ(rendered(), Bytes(first.begin() + 44, first.end()));
}

}  // namespace
}  // namespace hl::robustness

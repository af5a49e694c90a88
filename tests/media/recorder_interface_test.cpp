#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media/hlmedia.h"
#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"
#include "platform/fault_injection.h"
#include "platform/memory.h"
#include "platform/messages.h"
#include "tests/media/sound_fixtures.h"

namespace {

using namespace hl::media::test;
namespace vw = hl::devices::virtual_wave;

class RecorderInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("HARBORLARK_DATA_DIR", HL_BUILD_DIR "/data", 1);  // the encoder's data files
        hl::platform::use_manual_clock(1000);
        vw::configure({});
        vw::set_input_source(vw::tone(440));
        window_ = CreateWindow("STATIC", "host", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
        ASSERT_NE(window_, 0);
    }
    // Only ids 1 to 3 are cleaned up, so a test that uses a higher id must destroy it itself or
    // extend this loop. Ids that were never created do no harm, as destroying an unknown pair
    // returns 0. The pairs go before the window because its handle is part of their key.
    void TearDown() override {
        for (uint16_t id = 1; id <= 3; ++id) HLRECDESTROYPDB(window_, id);
        DestroyWindow(window_);
        hl::platform::use_system_clock();
    }
    RecorderParameter parameter(uint16_t type, int32_t value = 0) {
        RecorderParameter p{};
        p.type = type;
        p.value = value;
        return p;
    }
    // The locator borrows the path's characters, so the string must live through the call; a
    // temporary passed by the caller does. The size leaves out the terminating NUL.
    uint16_t load(uint16_t id, const std::string &path) {
        MediaLocator source{};
        source.kind = SOURCE_FILE;
        source.data = const_cast<char *>(path.c_str());
        source.size = static_cast<uint32_t>(path.size());
        return HLRECLOAD(window_, id, &source);
    }

    HWND window_ = 0;
};

// A second create for the same id returns 17 even though it asks for the other mode. Mode 2
// returns 20 and leaves no entry behind, which is why id 3 is then unknown.
TEST_F(RecorderInterfaceTest, APairIsCreatedOnceAndOnlyInModeZeroOrOne) {
    EXPECT_EQ(HLRECCREATEPDB(window_, 1, 0), 0);
    EXPECT_EQ(HLRECCREATEPDB(window_, 1, 1), 17);
    EXPECT_EQ(HLRECCREATEPDB(window_, 2, 1), 0);
    EXPECT_EQ(HLRECCREATEPDB(window_, 3, 2), 20);
    EXPECT_EQ(HLRECISBUSY(window_, 3), 16);
    EXPECT_EQ(HLRECISBUSY(window_, 1), 4);
}

TEST_F(RecorderInterfaceTest, UnknownPairsAreNotFound) {
    ASSERT_EQ(HLRECCREATEPDB(window_, 1, 0), 0);
    RecorderParameter p = parameter(PARAM_TIME_LIMIT);
    MediaLocator target{};
    EXPECT_EQ(HLRECSETPARAMETER(window_, 2, &p), 16);
    EXPECT_EQ(HLRECGETPARAMETER(window_, 2, &p), 16);
    EXPECT_EQ(HLRECRECORD(window_, 2, 1), 16);
    EXPECT_EQ(HLRECPLAY(window_, 2, 1), 16);
    EXPECT_EQ(HLRECPAUSE(window_, 2, 1), 16);
    EXPECT_EQ(HLRECLOAD(window_, 2, &target), 16);
    EXPECT_EQ(HLRECSAVE(window_, 2, &target), 16);
    EXPECT_EQ(HLRECISBUSY(window_, 2), 16);
    EXPECT_EQ(HLRECISBUSY(static_cast<uint16_t>(window_ + 1), 1), 16);
    EXPECT_EQ(HLRECDESTROYPDB(window_, 2), 0);
    EXPECT_EQ(HLRECISBUSY(window_, 1), 4);
}

// Taking out the middle of three entries must leave the ones on either side reachable.
TEST_F(RecorderInterfaceTest, DestroyingTheMiddleEntryKeepsTheOthers) {
    for (uint16_t id = 1; id <= 3; ++id) ASSERT_EQ(HLRECCREATEPDB(window_, id, 0), 0);
    EXPECT_EQ(HLRECDESTROYPDB(window_, 2), 0);
    EXPECT_EQ(HLRECISBUSY(window_, 1), 4);
    EXPECT_EQ(HLRECISBUSY(window_, 2), 16);
    EXPECT_EQ(HLRECISBUSY(window_, 3), 4);
    EXPECT_EQ(HLRECCREATEPDB(window_, 2, 0), 0);  // a fresh record at the tail
    EXPECT_EQ(HLRECISBUSY(window_, 2), 4);
}

TEST_F(RecorderInterfaceTest, ParametersAndNullBlocksPassToTheEngine) {
    ASSERT_EQ(HLRECCREATEPDB(window_, 1, 0), 0);
    RecorderParameter limit = parameter(PARAM_TIME_LIMIT, 30000);
    EXPECT_EQ(HLRECSETPARAMETER(window_, 1, &limit), 0);
    // Cleared so that the 30000 read back can only have come from the pair.
    limit.value = 0;
    EXPECT_EQ(HLRECGETPARAMETER(window_, 1, &limit), 0);
    EXPECT_EQ(limit.value, 30000);
    EXPECT_EQ(HLRECSETPARAMETER(window_, 1, nullptr), 23);
    EXPECT_EQ(HLRECGETPARAMETER(window_, 1, nullptr), 23);
}

TEST_F(RecorderInterfaceTest, RecordsThenPlaysAndReportsItsState) {
    ASSERT_EQ(HLRECCREATEPDB(window_, 1, 0), 0);
    RecorderParameter limit = parameter(PARAM_TIME_LIMIT, 2000);
    ASSERT_EQ(HLRECSETPARAMETER(window_, 1, &limit), 0);
    ASSERT_EQ(HLRECRECORD(window_, 1, 1), 0);
    EXPECT_EQ(HLRECISBUSY(window_, 1), 1);
    hl::platform::advance_clock(1000);
    ASSERT_EQ(HLRECPAUSE(window_, 1, 1), 0);
    hl::platform::advance_clock(3000);  // paused time does not count
    EXPECT_EQ(HLRECISBUSY(window_, 1), 1);
    ASSERT_EQ(HLRECPAUSE(window_, 1, 0), 0);
    hl::platform::advance_clock(2000);  // the time limit ends the recording
    EXPECT_EQ(HLRECISBUSY(window_, 1), 4);
    EXPECT_EQ(HLRECPAUSE(window_, 1, 1), STATUS_IDLE);

    RecorderParameter play_time = parameter(PARAM_PLAY_TIME);
    ASSERT_EQ(HLRECGETPARAMETER(window_, 1, &play_time), 0);
    EXPECT_NEAR(play_time.value, 2000, 100);
    ASSERT_EQ(HLRECPLAY(window_, 1, 7), 0);
    EXPECT_EQ(HLRECISBUSY(window_, 1), 2);
    hl::platform::advance_clock(4000);
    EXPECT_EQ(HLRECISBUSY(window_, 1), 4);

    const std::string saved = write_file("saved.lbr", {});
    MediaLocator target{};
    target.kind = SAVE_FILE;
    target.data = const_cast<char *>(saved.c_str());
    target.size = static_cast<uint32_t>(saved.size());
    EXPECT_EQ(HLRECSAVE(window_, 1, &target), 0);
    EXPECT_EQ(target.file_type, FILE_LBR);
}

// The host owns a memory save: one global block, freed through the handle of its address.
TEST_F(RecorderInterfaceTest, ASaveToMemoryHandsOverOneBlock) {
    ASSERT_EQ(HLRECCREATEPDB(window_, 1, 0), 0);
    RecorderParameter limit = parameter(PARAM_TIME_LIMIT, 1000);
    ASSERT_EQ(HLRECSETPARAMETER(window_, 1, &limit), 0);
    ASSERT_EQ(HLRECRECORD(window_, 1, 1), 0);
    hl::platform::advance_clock(1500);
    ASSERT_EQ(HLRECISBUSY(window_, 1), 4);

    // Counted once the recording is over, so the one extra global block belongs to the save alone.
    // After the block is freed, all the counts must match again.
    const auto before = hl::platform::faults::count_resources();
    MediaLocator target{};
    target.kind = SAVE_MEMORY;
    ASSERT_EQ(HLRECSAVE(window_, 1, &target), 0);
    ASSERT_NE(target.data, nullptr);
    EXPECT_EQ(target.file_type, FILE_LBR);
    const auto *bytes = static_cast<const uint8_t *>(target.data);
    // The first byte is the length of the 32-byte header block, and the tag stands 16 bytes into
    // it.
    EXPECT_EQ(bytes[0], 32);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes + 16), 4), "QUOR");
    const HGLOBAL block = GlobalHandle(target.data);
    EXPECT_EQ(GlobalSize(block), target.size);
    EXPECT_EQ(hl::platform::faults::count_resources().global_blocks, before.global_blocks + 1);
    EXPECT_EQ(GlobalFree(block), HGLOBAL{0});
    EXPECT_EQ(hl::platform::faults::count_resources(), before);
}

// A refused file returns 16, the same number as an unknown pair, so the play that follows, with
// its 6, shows that the pair exists but has nothing to play.
TEST_F(RecorderInterfaceTest, LoadAttachesAKnownFileOnly) {
    ASSERT_EQ(HLRECCREATEPDB(window_, 1, 0), 0);
    EXPECT_EQ(load(1, write_file("notes.txt", Bytes(400, 'a'))), 16);
    EXPECT_EQ(HLRECPLAY(window_, 1, 1), 6);  // no player was left behind

    // 16000 bytes at 16000 bytes a second (8000 Hz, 16-bit mono) give the play time of 1000
    // expected below.
    ASSERT_EQ(load(1, write_file("second.wav", wav_file(ramp(16000)))), 0);
    RecorderParameter play_time = parameter(PARAM_PLAY_TIME);
    ASSERT_EQ(HLRECGETPARAMETER(window_, 1, &play_time), 0);
    EXPECT_EQ(play_time.value, 1000);
    MediaLocator target{};
    target.kind = SAVE_MEMORY;
    EXPECT_EQ(HLRECSAVE(window_, 1, &target), 7);  // nothing was ever recorded
}

}  // namespace

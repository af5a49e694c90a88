// The MIDI library's file reader and writer under injected faults: a save that
// fails leaves the previous file as it was, and a read error fails the load.
#include "midi/song.h"
#include "tests/robustness/fault_fixture.h"

namespace hl::robustness {
namespace {

// A format 0 file: one track with a note and its release, then the end of track.
Bytes song_file() {
    constexpr uint8_t kBody[] = {0x00, 0x90, 60, 100, 0x83, 0x00, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0x80, 'M', 'T', 'r', 'k', 0, 0, 0, sizeof kBody};
    for (uint8_t byte : kBody) file.push_back(byte);
    return file;
}

struct SaveFault {
    const char *name;
    void (*arm)(uint64_t bytes);
    bool fails;  // a short write is retried, so the save completes
};

class MidiSave : public FaultTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(MidiSave, AFailedSaveLeavesThePreviousFile) {
    const Bytes image = song_file();
    CMIDIFILE song;
    ASSERT_EQ(song.LOADFILE(image.data(), static_cast<uint32_t>(image.size()), 1), 1);
    const std::string target = path("song.mid");
    ASSERT_EQ(song.SAVEFILE(target.c_str()), 1);
    const Bytes before = read(target);
    ASSERT_NE(song.INSERTNEWTRACK(), nullptr);  // the next save differs

    GetParam().arm(20);
    const int16_t saved = song.SAVEFILE(target.c_str());
    faults::reset();
    EXPECT_EQ(directory(), std::vector<std::string>{"song.mid"});
    if (GetParam().fails) {
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(read(target), before);
        EXPECT_EQ(song.SAVEFILE(target.c_str()), 1);
    } else {
        EXPECT_EQ(saved, 1);
    }
    const Bytes after = read(target);
    EXPECT_NE(after, before);
    ASSERT_EQ(song.SAVEFILE(target.c_str()), 1);
    EXPECT_EQ(read(target), after);
}

INSTANTIATE_TEST_SUITE_P(Faults, MidiSave,
                         ::testing::Values(SaveFault{"FailingWrite", faults::fail_writes_after, true},
                                           SaveFault{"ShortWrite", faults::short_write_after, false},
                                           SaveFault{"DiskFull", faults::disk_full_after, true}),
                         [](const auto &info) { return std::string(info.param.name); });

using MidiLoad = FaultTest;

TEST_F(MidiLoad, AReadErrorFailsTheLoadAndAMemoryImageStillLoads) {
    const Bytes image = song_file();
    const std::string file = write("song.mid", image);
    for (uint64_t budget : {0u, 14u, 30u}) {
        CMIDIFILE song;
        faults::fail_reads_after(budget);
        EXPECT_EQ(song.LOADFILE(file.c_str(), 0, 0), 0) << budget << " bytes";
        EXPECT_EQ(song.LOADFILE(image.data(), static_cast<uint32_t>(image.size()), 1), 1);
        faults::reset();
    }
    CMIDIFILE song;
    EXPECT_EQ(song.LOADFILE(file.c_str(), 0, 0), 1);
}

}  // namespace
}  // namespace hl::robustness

// The decoder libraries' own player, volume, settings dialog and file
// conversion, on the virtual wave device and the manual clock.
#include "decoder/qsadlbr.h"
#include "decoder/qsadmpg.h"
#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "tests/decoder/mpeg_streams.h"
#include "tests/decoder/mpeg_tags.h"
#include "tests/support/lbr_file.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace vw = hl::devices::virtual_wave;
using Bytes = std::vector<uint8_t>;
using hl::decoder::DialogButton;

// What the message box hook records for each box, so tests can count the messages and compare
// their wording.
struct Box {
    std::string text, caption;
};

// One LBR recording: the 32-byte header block, then `frames` frames of `frame_length` bytes.
Bytes lbr_file(int frames, uint8_t frame_length = 54) {
    // The bytes depend on both the frame number and the position, so neighbouring frames differ in
    // content.
    return hl::testing::lbr_file(size_t(frames), frame_length,
                                 [](size_t frame, size_t at) { return static_cast<uint8_t>(frame * 7 + at); });
}

// Two seconds of 44100 Hz stereo at 320 kbit/s: more than the 64 KB block.
const Bytes &long_mp2() {
    // Encoding runs an external program, so it is done once, at the first call, and the result is
    // shared by the tests that need it.
    static const Bytes stream = hl::mpeg::test::encode_stream({44100, 2, 320});
    return stream;
}

// The stream decoded frame by frame through PREPSYNCSOUND and DECODEANAUDIOFRAME.
Bytes frame_by_frame(Bytes stream, DecodeSettings settings) {
    // The stream is a private copy, since it is padded and handed to the library as writable
    // memory.
    PcmWaveFormat format{};
    // At most 16384 bytes are shown to the library, because the size has to fit into int16_t.
    const int16_t shown = static_cast<int16_t>(std::min<size_t>(stream.size(), 16384));
    if (qsadmpg::PREPSYNCSOUND(stream.data(), shown, &format, settings) <= 0) return {};
    stream.resize(stream.size() + 4096);
    Bytes pcm;
    uint8_t out[4608];
    // The 4096 added zeros let a cut last frame be read without leaving the buffer. Subtracting
    // them again makes the loop end at the original length.
    for (size_t at = 0; at + 4096 < stream.size();) {
        int32_t report = 0;
        if (!qsadmpg::DECODEANAUDIOFRAME(&report, stream.data() + at, out)) {
            // A refused position moves on by one byte, so the walk finds the next frame after
            // foreign bytes and cannot stand still there.
            ++at;
            continue;
        }
        // The low half of the report is the input used, the high half the PCM made; the cast keeps
        // the shift from copying a sign bit.
        at += report & 0xFFFF;
        pcm.insert(pcm.end(), out, out + (static_cast<uint32_t>(report) >> 16));
    }
    return pcm;
}

// Both libraries keep their state outside the test, so the fixture brings them back to rest around
// each one. SetUp resets the device and the clock, catches message boxes and counts the open
// resources; TearDown stops both players and expects the same count again. The scratch directory
// and the settings path last for the whole suite.
class SyncPlayerTest : public ::testing::Test {
protected:
    static std::optional<hl::testing::ScratchDir> &home_dir() {
        // The optional lets the suite create and remove the directory at set times; home() may be
        // used just between those two.
        static std::optional<hl::testing::ScratchDir> dir;
        return dir;
    }
    static const fs::path &home() { return home_dir()->path(); }

    // The libraries find their settings file and probe the devices on their
    // first call: both must be in place by then.
    static void SetUpTestSuite() {
        home_dir().emplace("hl-sync-player");
        setenv("XDG_CONFIG_HOME", home().c_str(), 1);
        vw::configure({});
    }
    static void TearDownTestSuite() { home_dir().reset(); }

    void SetUp() override {
        vw::configure({});
        // Time moves when a test calls advance_clock, so durations come out the same on a slow
        // machine.
        hl::platform::use_manual_clock(1000);
        // The hook answers OK at once, so no call waits for a user. It captures this fixture and
        // therefore has to be removed in TearDown.
        hl::platform::set_message_box_hook([this](HWND, const std::string &text, const std::string &caption, UINT) {
            boxes_.push_back({text, caption});
            return IDOK;
        });
        // Counted last, so that the set-up itself does not show up as a leak.
        held_ = hl::platform::faults::count_resources();
    }
    void TearDown() override {
        // Stopping comes first: a playback still running would hold its file and buffers and
        // falsify the count below.
        qsadlbr::STOPPLAY();
        qsadmpg::STOPPLAY();
        // Injected faults are cleared here too, so a test that ended early cannot pass them on to
        // the next one.
        hl::platform::faults::reset();
        hl::platform::set_message_box_hook(nullptr);
        EXPECT_EQ(hl::platform::faults::count_resources(), held_) << "something was left open";
    }

    std::string write(const std::string &name, const Bytes &bytes) {
        const std::string path = (home() / name).string();
        hl::testing::write_file(path, bytes);
        return path;
    }

    // Plays what is loaded to its end, refilling every `step_ms` as a client would.
    template <class Library>
    void play_out(Library refill, int32_t duration_ms, uint32_t step_ms = 100) {
        // The extra 2000 ms let the buffers already queued run dry after the last data was read.
        // The clock moves before each refill, so finished buffers are there to be filled.
        for (int32_t t = 0; t < duration_ms + 2000; t += static_cast<int32_t>(step_ms)) {
            hl::platform::advance_clock(step_ms);
            // A failed assertion leaves play_out alone; the calling test goes on.
            ASSERT_GE(refill(), 0);
        }
    }

    std::vector<Box> boxes_;
    hl::platform::faults::resource_counts held_{};
};

TEST_F(SyncPlayerTest, QueryTellsTheDurationFromTheBitRate) {
    Bytes lbr = lbr_file(499);
    // 27000 bytes at 9000 bit/s are 24 seconds, and the MPEG file's 20000 bytes at 160 kbit/s are
    // one. The duration comes from size and bit rate, so the zeros behind the header do not
    // matter.
    lbr.resize(27000);
    Bytes mpeg(20000, 0);
    const uint8_t header[] = {0xFF, 0xFD, 0x90, 0x00};  // Layer II, 160 kbit/s
    std::copy(std::begin(header), std::end(header), mpeg.begin());
    int32_t *duration = nullptr, *other = nullptr;
    // With 0 as the third argument the tests ask for the duration alone. The library hands out
    // pointers to the values, not copies.
    EXPECT_EQ(qsadlbr::LOADSYNCSOUND(write("q.lbr", lbr).c_str(), 0, 0, &duration, &other, 0, 0), 0);
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(*duration, 24000);  // 9000 bit/s
    EXPECT_EQ(*other, 0);
    EXPECT_EQ(qsadmpg::LOADSYNCSOUND(write("q.mp2", mpeg).c_str(), 0, 0, &duration, &other, 0, 0), 0);
    EXPECT_EQ(*duration, 1000);
    // Each library knows only its own kind, and free format tells no bit rate.
    EXPECT_EQ(qsadmpg::LOADSYNCSOUND(write("q2.lbr", lbr).c_str(), 0, 0, &duration, &other, 0, 0), SYNC_NO_BIT_RATE);
    mpeg[2] = 0x00;
    EXPECT_EQ(qsadmpg::LOADSYNCSOUND(write("free.mp2", mpeg).c_str(), 0, 0, &duration, &other, 0, 0), SYNC_NO_BIT_RATE);
    EXPECT_EQ(qsadlbr::LOADSYNCSOUND(write("text.lbr", Bytes(300, 'x')).c_str(), 0, 0, &duration, &other, 0, 0),
              SYNC_NO_BIT_RATE);
    // An unknown bit rate is reported through the return value, without a message box.
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(SyncPlayerTest, SourcesThatCannotPlayAreRefusedAndReleased) {
    int32_t *duration = nullptr, *start = nullptr;
    const std::string missing = (home() / "missing.lbr").string();
    const std::string empty = write("empty.lbr", {});
    const std::string text = write("text.mp2", Bytes(3000, 'x'));
    const Bytes lbr = lbr_file(10);
    // Leaving out the first 16 bytes of the 32-byte header block brings its tag to the start of
    // the file.
    const std::string tag_first = write("tag.lbr", Bytes(lbr.begin() + 16, lbr.end()));
    EXPECT_EQ(qsadlbr::LOADSYNCSOUND(empty.c_str(), 0, 1000, &duration, &start, 0, 0), SYNC_EMPTY_SOURCE);
    EXPECT_EQ(qsadmpg::LOADSYNCSOUND(empty.c_str(), 0, 1000, &duration, &start, 0, 0), SYNC_EMPTY_SOURCE);
    EXPECT_EQ(qsadmpg::LOADSYNCSOUND(text.c_str(), 0, 1000, &duration, &start, 0, 0), SYNC_NO_FRAME);
    // A tag block at offset 0 is turned into an empty frame by the first examination.
    EXPECT_EQ(qsadlbr::LOADSYNCSOUND(tag_first.c_str(), 0, 1000, &duration, &start, 0, 0), SYNC_NOT_PREPARED);
    // Without a memory block there is nothing to play from memory.
    EXPECT_EQ(qsadmpg::LOADSYNCSOUND(">", 0, 1000, &duration, &start, 0, 0), SYNC_EMPTY_SOURCE);
    // The refusals so far are silent; of all the cases here, the two files that cannot be opened
    // are the ones that show a box.
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(qsadlbr::LOADSYNCSOUND(missing.c_str(), 0, 1000, &duration, &start, 0, 0), SYNC_CANNOT_OPEN);
    EXPECT_EQ(qsadmpg::LOADSYNCSOUND(missing.c_str(), 0, 0, &duration, &start, 0, 0), SYNC_CANNOT_OPEN);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].caption, "MPEG Audio Error");
    EXPECT_EQ(boxes_[0].text, "Unable to open file " + missing + "!");
    // Out of memory for the wave buffers: what was allocated goes again.
    hl::platform::faults::fail_alloc_after(2);
    // This allocation failure comes in the middle of the load. The resource count in TearDown
    // shows whether the file and the first blocks were given back.
    EXPECT_EQ(qsadlbr::LOADSYNCSOUND(write("a.lbr", lbr_file(100)).c_str(), 0, 1000, &duration, &start, 0, 0),
              SYNC_NO_MEMORY);
    hl::platform::faults::reset();
    // After a failed load, starting reports an error while refilling returns 0: DOSOUNDSTUFF may
    // be called with nothing loaded.
    EXPECT_EQ(qsadlbr::PLAYSYNCSOUND(), SYNC_DEVICE_FAILED);
    EXPECT_EQ(qsadlbr::DOSOUNDSTUFF(), 0);
    // No start time: the time since the platform started.
    EXPECT_EQ(qsadlbr::GETAUDIOTIME(), static_cast<int32_t>(timeGetTime()));
}

TEST_F(SyncPlayerTest, AudioTimeRunsFromTheLoadTheStartAndTheStop) {
    qsadmpg::SETDECODE({2, 2, 0});
    int32_t *duration = nullptr, *start = nullptr;
    ASSERT_GT(qsadmpg::LOADSYNCSOUND(write("time.mp2", long_mp2()).c_str(), 0, 2000, &duration, &start, 0, 0), 0);
    hl::platform::advance_clock(300);
    // The clock has run 300 ms since the load. PLAYSYNCSOUND starts the count again, so 250 ms
    // later the answer is 250 and not 550.
    EXPECT_EQ(qsadmpg::GETAUDIOTIME(), 300);
    ASSERT_EQ(qsadmpg::PLAYSYNCSOUND(), 0);
    hl::platform::advance_clock(250);
    EXPECT_EQ(qsadmpg::GETAUDIOTIME(), 250);
    EXPECT_EQ(qsadmpg::STOPPLAY(), 0);
    // After the stop there is no start time, and the audio time falls back to the platform's own
    // clock.
    EXPECT_EQ(qsadmpg::GETAUDIOTIME(), static_cast<int32_t>(timeGetTime()));
}

TEST_F(SyncPlayerTest, AnLbrFileLongerThanTheBlockPlaysToItsEnd) {
    // 32 + 1300 * 54 bytes are 70232, more than 65536, so the file cannot be held in the block at
    // once.
    const Bytes file = lbr_file(1300);  // 70232 bytes: the ring is refilled
    const std::string name = write("long.lbr", file);
    int32_t *duration = nullptr, *start = nullptr;
    const int32_t ahead = qsadlbr::LOADSYNCSOUND(name.c_str(), 0, 1000, &duration, &start, 0, 0);
    // Four buffers of 21 frames (16128 bytes of PCM); the header block is the first.
    EXPECT_EQ(ahead, 32 + 83 * 54);
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(*duration, 62428);                                                           // 70232 bytes at 9000 bit/s
    EXPECT_EQ(qsadlbr::LOADSYNCSOUND(name.c_str(), 0, 1000, &duration, &start, 0, 0), 0);  // already loaded
    // Loading the same file again is accepted, but asking for a duration while a playback is
    // loaded is refused.
    EXPECT_EQ(qsadlbr::LOADSYNCSOUND(name.c_str(), 0, 0, &duration, &start, 0, 0), SYNC_PLAYBACK_ACTIVE);
    EXPECT_EQ(qsadlbr::STARVEDWAVEBUFFERS(), 1);
    ASSERT_EQ(qsadlbr::PLAYSYNCSOUND(), 0);
    hl::platform::advance_clock(250);
    EXPECT_EQ(qsadlbr::GETAUDIOTIME(), 250);
    play_out(qsadlbr::DOSOUNDSTUFF, 62428);
    EXPECT_EQ(qsadlbr::STOPPLAY(), 0);
    const vw::Played played = vw::played(0);
    EXPECT_EQ(+played.format.samples_per_sec, 8000u);
    // The header block is played as well, so 1300 frames give 1301 blocks. Each has 768 bytes, 48
    // ms at 8000 Hz.
    EXPECT_EQ(played.bytes.size(), 1301u * 768u);
    EXPECT_EQ(qsadlbr::STARVEDWAVEBUFFERS(), 1);
}

TEST_F(SyncPlayerTest, AnMpegFilePlaysLikeItsFramesDecodedInOrder) {
    qsadmpg::SETDECODE({1, 2, 0});
    const std::string name = write("long.mp2", long_mp2());
    int32_t *duration = nullptr, *start = nullptr;
    ASSERT_GT(qsadmpg::LOADSYNCSOUND(name.c_str(), 0, 2000, &duration, &start, 0, 0), 0);
    // The tolerance is a little more than one frame, as 1152 samples at 44100 Hz last about 26 ms.
    EXPECT_NEAR(*duration, 2000, 30);
    ASSERT_EQ(qsadmpg::PLAYSYNCSOUND(), 0);
    // Several buffers come back between two refills.
    play_out(qsadmpg::DOSOUNDSTUFF, *duration, 450);
    qsadmpg::STOPPLAY();
    // The expected bytes come from the same library without its player, so a difference points to
    // the buffering and not to the decoding.
    const Bytes expected = frame_by_frame(long_mp2(), {1, 2, 0});
    const vw::Played played = vw::played(0);
    EXPECT_EQ(+played.format.samples_per_sec, 22050u);
    ASSERT_EQ(played.bytes.size(), expected.size());
    EXPECT_TRUE(played.bytes == expected);
}

TEST_F(SyncPlayerTest, BytesBetweenMpegFramesAreSkippedNotSpunOn) {
    qsadmpg::SETDECODE({2, 2, 0});
    Bytes stream = long_mp2();
    const size_t frame = 1044;  // 320 kbit/s at 44100 Hz, unpadded
    // The insertion point assumes that the first three frames are 1044 bytes each. Looking at the
    // padding bit of the fourth header checks this before the stream is changed.
    ASSERT_EQ(stream[frame * 3 + 2] & 0x02, 0);
    // The 700 zeros hold no sync, so the player has to step over them to reach the fourth frame.
    stream.insert(stream.begin() + frame * 3, 700, 0x00);
    int32_t *duration = nullptr, *start = nullptr;
    ASSERT_GT(qsadmpg::LOADSYNCSOUND(write("gap.mp2", stream).c_str(), 0, 2000, &duration, &start, 0, 0), 0);
    ASSERT_EQ(qsadmpg::PLAYSYNCSOUND(), 0);
    play_out(qsadmpg::DOSOUNDSTUFF, *duration);
    // Just the sizes are compared: no frame may be lost at the gap and none added.
    EXPECT_EQ(vw::played(0).bytes.size(), frame_by_frame(long_mp2(), {2, 2, 0}).size());
}

TEST_F(SyncPlayerTest, MemoryBlockPlaysFromTheOffsetAndStaysInside) {
    qsadmpg::SETDECODE({2, 2, 0});
    BitstreamControl *control = qsadmpg::INITBSBUFFER();
    ASSERT_NE(control, nullptr);
    // A second call gives the same control and does not allocate another block.
    EXPECT_EQ(qsadmpg::INITBSBUFFER(), control);
    EXPECT_EQ(control->base, control->block);
    const Bytes &stream = long_mp2();
    const uint16_t offset = 100;
    // The copy fills the block exactly from the offset to its end, and the 80000-byte stream is
    // long enough for that.
    std::memcpy(control->block + offset, stream.data(), 65536 - offset);
    int32_t *duration = nullptr, *start = nullptr;
    // A name that begins with > means the memory block; the text after it is not a file name. The
    // offset tells where in the block to start.
    ASSERT_GT(qsadmpg::LOADSYNCSOUND(">memory", 0, 1000, &duration, &start, offset, 0), 0);
    ASSERT_EQ(qsadmpg::PLAYSYNCSOUND(), 0);
    play_out(qsadmpg::DOSOUNDSTUFF, 2000);
    // Every whole frame of the block, and the reading stopped short of its end.
    const Bytes whole(stream.begin(), stream.begin() + (65536 - offset) / 1045 * 1045);
    EXPECT_NEAR(static_cast<double>(vw::played(0).bytes.size()),
                static_cast<double>(frame_by_frame(whole, {2, 2, 0}).size()), 1152 * 2);
    // The first bound shows that nearly the whole block was used, the second that the read
    // position never ended up behind it.
    EXPECT_GT(control->read, control->block + 60000);
    EXPECT_LE(control->read, control->block + 65536);
    // Freeing the block ends the playback that reads it.
    EXPECT_EQ(qsadmpg::FREEBSBUFFER(), 1);
    // The control structure stays readable after the block is gone, and its null pointer marks
    // that state. A second free finds nothing and returns 0.
    EXPECT_EQ(control->block, nullptr);
    EXPECT_EQ(qsadmpg::DOSOUNDSTUFF(), 0);
    EXPECT_EQ(qsadmpg::FREEBSBUFFER(), 0);
}

TEST_F(SyncPlayerTest, MemoryBlockPlaysPastATagInFront) {
    qsadmpg::SETDECODE({2, 2, 0});
    const Bytes tag = hl::mpeg::test::id3v2(true);
    const uint16_t offset = 100;
    auto played_from_block = [&](const Bytes &bytes, uint32_t at) {
        vw::configure({});
        BitstreamControl *control = qsadmpg::INITBSBUFFER();
        // Zeros in front of and behind the copied bytes make both runs differ in the tag alone.
        std::memset(control->block, 0, 65536);
        std::memcpy(control->block + at, bytes.data(), std::min<size_t>(bytes.size(), 65536 - at));
        int32_t *duration = nullptr, *start = nullptr;
        EXPECT_GT(qsadmpg::LOADSYNCSOUND(">memory", 0, 1000, &duration, &start, offset, 0), 0);
        EXPECT_EQ(qsadmpg::PLAYSYNCSOUND(), 0);
        play_out(qsadmpg::DOSOUNDSTUFF, 2000);
        qsadmpg::STOPPLAY();
        qsadmpg::FREEBSBUFFER();
        return vw::played(0).bytes;
    };
    Bytes tagged = tag;
    tagged.insert(tagged.end(), long_mp2().begin(), long_mp2().end());
    // The same frames at the same places of the block, once behind the tag.
    const Bytes want = played_from_block(long_mp2(), offset + static_cast<uint32_t>(tag.size()));
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(played_from_block(tagged, offset) == want);
}

TEST_F(SyncPlayerTest, AStartPositionSkipsToTheNextFrame) {
    qsadmpg::SETDECODE({2, 2, 0});
    int32_t *duration = nullptr, *start = nullptr;
    const std::string name = write("start.mp2", long_mp2());
    // 1000 ms at 320 kbit/s is byte 40000, which falls inside a frame, so playback has to start at
    // the following one.
    ASSERT_GT(qsadmpg::LOADSYNCSOUND(name.c_str(), 1000, 2000, &duration, &start, 0, 0), 0);
    // The duration counts what is left after the start position, not the length of the whole file.
    EXPECT_NEAR(*duration, 1000, 30);
    ASSERT_EQ(qsadmpg::PLAYSYNCSOUND(), 0);
    play_out(qsadmpg::DOSOUNDSTUFF, 1000);
    const size_t all = frame_by_frame(long_mp2(), {2, 2, 0}).size();
    EXPECT_NEAR(static_cast<double>(vw::played(0).bytes.size()), all / 2.0, 1152 * 2);
}

TEST_F(SyncPlayerTest, VolumeLevelsComeFromTheTable) {
    // Saved before the first change, as this is the value that RESETVOLUME has to bring back.
    const uint32_t at_start = vw::volume(0);
    struct Case {
        int16_t level;
        uint32_t volume;
    };
    // A level is repeated in all four digits of both 16-bit channel halves: 7 gives 0x7777 for
    // each. Levels above 15 are held at the maximum and -5 is silence, but -1 expects the volume
    // of level 7, which was set just before it.
    for (const Case c :
         {Case{20, 0xFFFFFFFF}, Case{-5, 0}, Case{7, 0x77777777}, Case{-1, 0x77777777}, Case{15, 0xFFFFFFFF}}) {
        EXPECT_EQ(qsadlbr::SETVOLUME(c.level), 1) << c.level;
        EXPECT_EQ(vw::volume(0), c.volume) << c.level;
    }
    qsadlbr::RESETVOLUME();
    EXPECT_EQ(vw::volume(0), at_start);
}

// Presses the buttons in turn and tells what was checked and enabled before each.
struct ScriptedHost {
    std::vector<int16_t> presses;
    std::vector<std::vector<DialogButton>> seen;
    std::string caption;
    void operator()(HWND, hl::decoder::SettingsDialogView &dialog) {
        caption = dialog.caption();
        // seen[i] is the state before press i, and one more snapshot follows the last press, so
        // seven presses leave eight.
        for (int16_t id : presses) {
            seen.push_back(dialog.buttons());
            dialog.press(id);
        }
        seen.push_back(dialog.buttons());
    }
};

const DialogButton &button(const std::vector<DialogButton> &buttons, int16_t id) {
    // The id must be among the buttons. The result refers into the given vector and is valid as
    // long as that vector is unchanged.
    return *std::find_if(buttons.begin(), buttons.end(), [&](const DialogButton &b) { return b.id == id; });
}

TEST_F(SyncPlayerTest, SettingsDialogKeepsQuickOffTheFullRate) {
    using namespace hl::decoder;
    qsadmpg::SETDECODE({0, 3, 0});  // Full and Quick: opened as Half
    // The hook stores a copy of its lambda, so the host is shared: the test can change the presses
    // and read the snapshots between two dialogs.
    auto host = std::make_shared<ScriptedHost>();
    host->presses = {ITEM_FULL, ITEM_MIXED, ITEM_FULL, ITEM_QUICK, ITEM_MIXED, ITEM_MONO, IDOK};
    qsadmpg::set_settings_dialog_host([host](HWND owner, SettingsDialogView &d) { (*host)(owner, d); });
    // CONFIGSOUND returns 1 when the dialog ends with OK, and 0 for Cancel, for a host that
    // returns without pressing anything and for no host at all.
    EXPECT_EQ(qsadmpg::CONFIGSOUND(0), 1);
    EXPECT_EQ(host->caption, "Audio Decode Settings");
    const auto &seen = host->seen;
    ASSERT_EQ(seen.size(), 8u);
    EXPECT_TRUE(button(seen[0], ITEM_HALF).checked);
    EXPECT_FALSE(button(seen[0], ITEM_FULL).enabled);
    EXPECT_TRUE(button(seen[1], ITEM_HALF).checked);  // a disabled Full does nothing
    EXPECT_TRUE(button(seen[2], ITEM_FULL).enabled);  // Mixed enables it
    EXPECT_TRUE(button(seen[3], ITEM_FULL).checked);
    EXPECT_TRUE(button(seen[4], ITEM_HALF).checked);  // Quick moves Full to Half
    EXPECT_FALSE(button(seen[4], ITEM_FULL).enabled);
    EXPECT_TRUE(button(seen[5], ITEM_FULL).enabled);
    EXPECT_TRUE(button(seen[6], ITEM_MONO).checked);
    EXPECT_EQ(std::string(button(seen[6], ITEM_QUARTER).text), "Quarter");
    // OK installed and wrote Half, Mixed, Mono.
    const fs::path file = home() / "harborlark" / "QMSOUND.INI";
    DecodeSettings written{};
    qsadmpg::GETDECODEINISETTINGS(file.c_str(), &written);
    EXPECT_EQ(written.reduction, 1);
    EXPECT_EQ(written.precision, 2);
    EXPECT_EQ(written.mode, 1);

    // Cancel keeps the installed settings; so does a host that just closes.
    host->presses = {ITEM_QUARTER, IDCANCEL};
    host->seen.clear();
    EXPECT_EQ(qsadmpg::CONFIGSOUND(0), 0);
    // Half is still checked when the dialog opens again, so the accepted settings were installed
    // as well as written.
    EXPECT_TRUE(button(host->seen[0], ITEM_HALF).checked);
    host->presses = {};
    EXPECT_EQ(qsadmpg::CONFIGSOUND(0), 0);
    qsadmpg::set_settings_dialog_host(nullptr);
    EXPECT_EQ(qsadmpg::CONFIGSOUND(0), 0);
    EXPECT_EQ(qsadmpg::HICONFIGSOUNDDLG(0, WM_COMMAND, IDOK, 0), FALSE);  // no dialog open
}

TEST_F(SyncPlayerTest, SettingsDialogOpensWithFullEnabledUnlessQuickIsAtFull) {
    using namespace hl::decoder;
    auto host = std::make_shared<ScriptedHost>();
    qsadmpg::set_settings_dialog_host([host](HWND owner, SettingsDialogView &d) { (*host)(owner, d); });
    // The pairs are Quick at Half, Quick at Quarter and Mixed at Full: Quick by itself does not
    // disable Full.
    for (const DecodeSettings settings : {DecodeSettings{1, 3, 0}, DecodeSettings{2, 3, 0}, DecodeSettings{0, 2, 0}}) {
        qsadmpg::SETDECODE(settings);
        host->presses = {IDCANCEL};
        host->seen.clear();
        EXPECT_EQ(qsadmpg::CONFIGSOUND(0), 0);
        ASSERT_FALSE(host->seen.empty());
        EXPECT_TRUE(button(host->seen[0], ITEM_FULL).enabled) << settings.reduction << "," << settings.precision;
        // Adding the reduction to ITEM_FULL relies on the ids of Full, Half and Quarter following
        // one another in this order.
        EXPECT_TRUE(button(host->seen[0], static_cast<int16_t>(ITEM_FULL + settings.reduction)).checked);
    }
    qsadmpg::set_settings_dialog_host(nullptr);
}

struct WaveFile {
    uint32_t riff_size, data_size, rate;
    uint16_t channels, bits;
    Bytes data;
};

WaveFile read_wave(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes b{std::istreambuf_iterator<char>(in), {}};
    auto u32 = [&](size_t at) {
        // The values are put together byte by byte in little-endian order, as a wave file stores
        // them, whatever the host uses.
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); };
    // The fixed offsets below hold for the plain 44-byte header. Anything shorter or different
    // gives an empty result, which the callers' comparisons then reject.
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0)
        return {};
    return {u32(4), u32(40), u32(24), u16(22), u16(34), Bytes(b.begin() + 44, b.end())};
}

int16_t decode_to_file(const std::string &in, const std::string &out, DecodeSettings settings) {
    const HFILE input = _lopen(in.c_str(), OF_READ);
    const HFILE output = _lcreat(out.c_str(), 0);
    // The library gets open handles and the caller keeps them. Both are closed here before anyone
    // reads the output file.
    const int16_t result = qsadmpg::DECODEFILETOFILE(input, output, settings);
    _lclose(input);
    _lclose(output);
    return result;
}

TEST_F(SyncPlayerTest, FileToFileWritesAWaveWithItsTrueSizes) {
    const std::string in = write("in.mp2", long_mp2());
    const std::string out = (home() / "out.wav").string();
    std::vector<uint32_t> progress;
    qsadmpg::set_decode_progress([&](uint32_t done, uint32_t total) {
        // The total is the size of the input file, so progress is measured in bytes read and not
        // in PCM written.
        EXPECT_EQ(total, long_mp2().size());
        progress.push_back(done);
    });
    ASSERT_EQ(decode_to_file(in, out, {1, 2, 0}), 1);
    qsadmpg::set_decode_progress(nullptr);
    const WaveFile wave = read_wave(out);
    EXPECT_EQ(wave.rate, 22050u);
    EXPECT_EQ(wave.channels, 2);
    EXPECT_EQ(wave.bits, 16);
    EXPECT_EQ(wave.data_size, wave.data.size());
    // The RIFF size leaves out its own first eight bytes: 44 - 8 gives the 36 on top of the data.
    EXPECT_EQ(wave.riff_size, wave.data.size() + 36);
    EXPECT_TRUE(wave.data == frame_by_frame(long_mp2(), {1, 2, 0}));
    ASSERT_FALSE(progress.empty());
    // The last report has to reach the total, or a progress display would stop short of the end.
    EXPECT_EQ(progress.back(), long_mp2().size());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(SyncPlayerTest, FileToFileReportsItsFirstError) {
    const std::string good = write("good.mp2", long_mp2());
    const std::string text = write("text.mp2", Bytes(5000, 'x'));
    const Bytes layer1 = {0xFF, 0xFF, 0x40, 0x00, 0, 0, 0, 0};
    const std::string out = (home() / "fail.wav").string();
    struct Case {
        const char *what;
        std::string input;
        void (*arm)();
        const char *text;
    };
    // The first two inputs fail before any frame is decoded, the others in mid-conversion. A disk
    // that is full after 44 bytes has room for the wave header and nothing more.
    const Case cases[] = {
        {"no header", text, [] {}, "Decoder initialization error."},
        {"layer I", write("l1.mp2", layer1), [] {}, "Decoder initialization error."},
        {"read fails", good, [] { hl::platform::faults::fail_reads_after(40000); }, "Read error."},
        {"write fails", good, [] { hl::platform::faults::fail_writes_after(10000); }, "Write error."},
        {"disk full", good, [] { hl::platform::faults::disk_full_after(44); }, "Write error."},
    };
    for (const Case &c : cases) {
        boxes_.clear();
        // The faults are armed just before the call and cleared right after it, so they cannot hit
        // the file handling of the next case.
        c.arm();
        EXPECT_EQ(decode_to_file(c.input, out, {1, 2, 0}), 0) << c.what;
        hl::platform::faults::reset();
        // Exactly one box may appear: the first error ends the conversion, and no later one is
        // shown on top of it.
        ASSERT_EQ(boxes_.size(), 1u) << c.what;
        EXPECT_EQ(boxes_[0].text, c.text) << c.what;
        EXPECT_EQ(boxes_[0].caption, "MPEG Audio Error");
    }
    // The LBR library takes no MPEG file apart.
    boxes_.clear();
    const HFILE input = _lopen(good.c_str(), OF_READ), output = _lcreat(out.c_str(), 0);
    EXPECT_EQ(qsadlbr::DECODEFILETOFILE(input, output, {1, 2, 0}), 0);
    _lclose(input);
    _lclose(output);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Decoder initialization error.");
}

}  // namespace

namespace {

// Files as encoders and taggers leave them play, and convert, exactly as
// their bare stream; nothing complains about the tags.
TEST_F(SyncPlayerTest, TaggedFilesPlayAndConvertLikeTheBareStream) {
    qsadmpg::SETDECODE({2, 2, 0});
    const Bytes &bare = long_mp2();
    const std::string wav = (home() / "tagged.wav").string();
    auto duration_of = [&](const std::string &name) {
        int32_t *duration = nullptr, *other = nullptr;
        EXPECT_EQ(qsadmpg::LOADSYNCSOUND(name.c_str(), 0, 0, &duration, &other, 0, 0), 0);
        return duration != nullptr ? *duration : -1;
    };
    auto played = [&](const std::string &name) {
        // The device is configured anew for each file, so the played bytes belong to this run
        // alone.
        vw::configure({});
        int32_t *duration = nullptr, *start = nullptr;
        EXPECT_GT(qsadmpg::LOADSYNCSOUND(name.c_str(), 0, 2000, &duration, &start, 0, 0), 0);
        EXPECT_EQ(qsadmpg::PLAYSYNCSOUND(), 0);
        play_out(qsadmpg::DOSOUNDSTUFF, 2000);
        qsadmpg::STOPPLAY();
        return vw::played(0).bytes;
    };
    auto converted = [&](const std::string &name) {
        // The conversion gets its own settings, half rate here, while playback uses the quarter
        // rate installed by SETDECODE.
        EXPECT_EQ(decode_to_file(name, wav, {1, 2, 0}), 1);
        return read_wave(wav).data;
    };
    const std::string plain = write("bare.mp2", bare);
    const int32_t want_ms = duration_of(plain);
    const Bytes want_played = played(plain), want_wave = converted(plain);
    // Without these checks two empty results would count as equal for every tagged file.
    ASSERT_FALSE(want_played.empty());
    ASSERT_FALSE(want_wave.empty());
    for (const hl::mpeg::test::TaggedCase &c : hl::mpeg::test::tagged_cases()) {
        SCOPED_TRACE(c.name);
        const std::string name = write("tagged.mp2", hl::mpeg::test::dressed(c, bare));
        // Tag bytes must not be counted as audio: at 320 kbit/s a tag of 70000 bytes would add
        // about 1750 ms.
        EXPECT_EQ(duration_of(name), want_ms);
        EXPECT_TRUE(played(name) == want_played);
        EXPECT_TRUE(converted(name) == want_wave);
    }
    EXPECT_TRUE(boxes_.empty());
}

// A free-format frame is longer than 255 bytes: the conversion finds its
// length in the whole first block.
TEST_F(SyncPlayerTest, FileToFileTakesFreeFormatFramesLongerThanTheFirstExamination) {
    const Bytes stream = hl::mpeg::test::encode_stream({44100, 2, 192, true});
    const std::string out = (home() / "free.wav").string();
    ASSERT_EQ(decode_to_file(write("free.mp2", stream), out, {0, 2, 0}), 1);
    const Bytes pcm = hl::mpeg::test::reference_decode(stream, {44100, 2, 0});
    const Bytes data = read_wave(out).data;
    // The size is checked first, since std::equal reads as many bytes from data as pcm has. The
    // conversion may hold one frame more than the reference gives out.
    ASSERT_GE(data.size(), pcm.size());
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), data.begin()));
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace

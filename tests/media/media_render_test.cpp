// Media render: MIDI through the MIDI library, sounds through the sound window,
// on the capture MIDI devices, the virtual wave devices and the manual clock.
#include <gtest/gtest.h>

#include <cstring>

#include "media/hlmedia.h"
#include "midi/c_interface.h"
#include "platform/clock.h"
#include "platform/devices/midi_capture.h"
#include "platform/devices/virtual_wave.h"
#include "platform/messages.h"
#include "tests/media/sound_fixtures.h"
#include "tests/midi/playback_fixtures.h"

namespace {

namespace capture = hl::devices::midi_capture;
namespace vw = hl::devices::virtual_wave;
using hl::midi::test::song_file;

const hl::midi::test::Bytes SONG = song_file({{{0, {0x90, 60, 100}}, {500, {0x80, 60, 0}}}});

// Each test gets two fresh media records over capture MIDI and virtual wave devices, with the
// manual clock at 1000, so a song or sound moves on only when the test advances the clock.
class MediaRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        hl::platform::use_manual_clock(1000);
        capture::configure({});
        vw::configure({});
        a_ = HLMEDIACREATEPDB(0);
        b_ = HLMEDIACREATEPDB(0);
        ASSERT_TRUE(a_ && b_);
    }
    // A test may leave a record null, since destroying null is accepted and returns 0. The records
    // go first, then the remaining songs, and the devices are released only after both.
    void TearDown() override {
        HLMEDIADESTROYPDB(a_);
        HLMEDIADESTROYPDB(b_);
        MIDICLOSEALL();
        capture::release();
        vw::release();
        hl::platform::use_system_clock();
    }
    static uint16_t load(MediaInfo *info, const std::vector<uint8_t> &image) {
        return HLMEDIALOAD(info, image.data(), static_cast<uint32_t>(image.size()), HLSOUND_MEMORY_IMAGE);
    }
    // The handle is 0 while no such window exists, so callers check it after a render.
    static HWND sound_window() { return FindWindow("HlSoundDLL", "Harborlark Sound"); }

    MediaInfo *a_ = nullptr, *b_ = nullptr;
};

// The second record's render returns 1 while the first song plays. The note ends at 500, so
// advancing by 600 finishes the song and the same render then returns 0.
TEST_F(MediaRenderTest, AMidiFilePlaysThroughTheMidiLibraryOneSongAtATime) {
    ASSERT_EQ(load(a_, SONG), 0);
    EXPECT_EQ(a_->kind, MEDIA_MIDI);
    EXPECT_EQ(a_->sound, nullptr);
    ASSERT_EQ(load(b_, SONG), 0);
    EXPECT_EQ(HLMEDIARENDER(a_), 0);
    EXPECT_TRUE(MIDIISPLAYING());
    EXPECT_EQ(HLMEDIARENDER(b_), 1);
    hl::platform::advance_clock(600);
    EXPECT_FALSE(MIDIISPLAYING());
    // Playing b through the shared window leaves a's song alone.
    EXPECT_EQ(HLMEDIARENDER(b_), 0);
    // A nonzero division shows that the song number is still open; a closed song gives 0, as the
    // next test checks.
    EXPECT_NE(MIDIGETDIVISION(a_->song), 0);
    EXPECT_EQ(HLMEDIAABORT(b_), 0);
    hl::platform::advance_clock(10);
    EXPECT_FALSE(MIDIISPLAYING());
    EXPECT_NE(MIDIGETDIVISION(b_->song), 0);  // the song stays loaded
}

TEST_F(MediaRenderTest, ANewSongOrTheEndOfTheRecordClosesItsSongAndEndsItsPlay) {
    ASSERT_EQ(load(a_, SONG), 0);
    // Kept aside because the next load puts another song's number in the record, and the old
    // number is needed to show that its song was closed.
    const uint16_t first = a_->song;
    ASSERT_EQ(HLMEDIARENDER(a_), 0);
    ASSERT_EQ(load(a_, SONG), 0);  // while the first plays
    EXPECT_FALSE(MIDIISPLAYING());
    EXPECT_EQ(MIDIGETDIVISION(first), 0);
    ASSERT_EQ(HLMEDIARENDER(a_), 0);
    HLMEDIADESTROYPDB(a_);
    // TearDown destroys this pointer again, so it must not keep the address of the destroyed
    // record.
    a_ = nullptr;
    EXPECT_FALSE(MIDIISPLAYING());
    EXPECT_EQ(FindWindow("HlMidiDLL", "Harborlark Midi"), 0);
    using Kind = capture::Event::Kind;
    // Equal counts show that no MIDI device stayed open, including the one in use when the first
    // song was replaced in mid-play.
    EXPECT_EQ(hl::midi::test::count(Kind::open), hl::midi::test::count(Kind::close));
}

TEST_F(MediaRenderTest, AFileNameNeedNotEndInANul) {
    const std::string path = hl::media::test::write_file("song.mid", SONG);
    // The string's NUL comes only after the extra text, while the size passed covers just the
    // path. A loader that read on to the NUL would look for a file that doesn't exist.
    const std::string padded = path + "trailing bytes";
    EXPECT_EQ(HLMEDIALOAD(a_, padded.data(), static_cast<uint32_t>(path.size()), HLSOUND_FILE_NAME), 0);
    EXPECT_EQ(a_->kind, MEDIA_MIDI);
}

TEST_F(MediaRenderTest, ASoundPlaysInTheSoundWindowShownAsAnIcon) {
    ASSERT_EQ(load(a_, SONG), 0);
    const uint16_t song = a_->song;
    ASSERT_EQ(load(a_, hl::media::test::lbr_file(40)), 0);
    EXPECT_EQ(a_->kind, MEDIA_SOUND);
    EXPECT_EQ(a_->song, song);  // the song number stays
    ASSERT_EQ(HLMEDIARENDER(a_), 0);
    const HWND window = sound_window();
    ASSERT_NE(window, 0);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_TRUE(IsIconic(window));
    // A load while the sound plays keeps it.
    EXPECT_EQ(load(a_, hl::media::test::wav_file(hl::media::test::ramp(800))), 0);
    EXPECT_EQ(HLMEDIAABORT(a_), 0);
    EXPECT_EQ(a_->sound, nullptr);
}

TEST_F(MediaRenderTest, AMutedSoundWindowRendersSilence) {
    // 8000 bytes of 16-bit mono at 8000 Hz last half a second, so each advance of 1000 outlasts
    // the sound.
    ASSERT_EQ(load(a_, hl::media::test::wav_file(hl::media::test::ramp(8000))), 0);
    ASSERT_EQ(HLMEDIARENDER(a_), 0);
    SendMessage(sound_window(), WM_SYSCOMMAND, 4, 0);  // mute
    hl::platform::advance_clock(1000);
    // The count includes whatever the first play put out. The muted render still returns 0, but
    // must add nothing to it.
    const size_t before = vw::played(0).bytes.size();
    EXPECT_EQ(HLMEDIARENDER(a_), 0);
    hl::platform::advance_clock(1000);
    EXPECT_EQ(vw::played(0).bytes.size(), before);
}

// A refused load returns 1 and leaves the record as it was: an empty one stays empty, and one
// holding a sound keeps it.
TEST_F(MediaRenderTest, WhatIsNeitherMidiNorASoundIsRefused) {
    const std::vector<uint8_t> junk(300, 'x');
    EXPECT_EQ(load(a_, junk), 1);
    EXPECT_EQ(a_->kind, MEDIA_NOTHING);
    EXPECT_EQ(a_->sound, nullptr);
    EXPECT_EQ(HLMEDIARENDER(a_), 1);
    ASSERT_EQ(load(a_, hl::media::test::wav_file(hl::media::test::ramp(800))), 0);
    EXPECT_EQ(load(a_, junk), 1);  // the earlier sound stays
    EXPECT_EQ(a_->kind, MEDIA_SOUND);
    EXPECT_EQ(HLMEDIALOAD(a_, junk.data(), 300, 0), 1);
    EXPECT_EQ(HLMEDIALOAD(nullptr, junk.data(), 300, 2), 1);
    EXPECT_EQ(HLMEDIARENDER(nullptr), 1);
    EXPECT_EQ(HLMEDIAABORT(nullptr), 1);
    EXPECT_EQ(HLMEDIADESTROYPDB(nullptr), 0);
}

TEST(SpeechPlaceholders, ThePlaceholdersAnswerZeroAndWriteNothing) {
    uint8_t block[32] = {1}, out[64];
    // The fill is nonzero so that even a placeholder that only cleared the output would be
    // noticed.
    std::memset(out, 0xAB, sizeof out);
    EXPECT_EQ(TRUESPEECH_VERSION(), 0);
    EXPECT_EQ(TRUESPEECH_INIT(block, block), 0);
    EXPECT_EQ(TRUESPEECH_RESET(7), 0);
    EXPECT_EQ(TRUESPEECH_DECOD(7, block, out), 0);
    EXPECT_EQ(TRUESPEECH_TERM(7), 0);
    for (uint8_t b : out) EXPECT_EQ(b, 0xAB);
}

}  // namespace

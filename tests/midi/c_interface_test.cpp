// The song table, the playback window and its menu, on the capture devices and
// the manual clock.
#include <gtest/gtest.h>

#include <string>

#include "tests/midi/playback_fixtures.h"

using namespace hl::midi::test;

namespace {

// One note, on at tick 0 and off at tick 100. With song_file's tick of one millisecond it lasts
// 100 ms, which advance(200) outruns.
const Bytes SHORT_SONG = song_file({{{0, {0x90, 60, 100}}, {100, {0x80, 60, 0}}}});

// The song table and the window outlive a test, so both are cleared here and the next test counts
// handles from 1 again. The window goes first, and the base class gives up the devices and the
// manual clock last.
class CInterfaceTest : public PlaybackTest {
protected:
    void TearDown() override {
        if (HWND window = playback_window()) SendMessage(window, WM_CLOSE, 0, 0);
        MIDICLOSEALL();
        PlaybackTest::TearDown();
    }
    static uint16_t open(const Bytes &bytes) {
        return MIDIOPENFILE(bytes.data(), static_cast<uint32_t>(bytes.size()), 1);
    }
    static HWND playback_window() { return FindWindow("HlMidiDLL", "Harborlark Midi"); }
    // FALSE asks for the window's present menu instead of resetting it to the system's own, which
    // would lose the added entries. A command that is not in the menu answers 0xFFFF.
    static UINT state(UINT command) {
        return GetMenuState(GetSystemMenu(playback_window(), FALSE), command, MF_BYCOMMAND);
    }
    static std::vector<std::string> menu_texts() {
        const HMENU menu = GetSystemMenu(playback_window(), FALSE);
        std::vector<std::string> texts;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[64] = "";
            GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            texts.push_back(text);
        }
        return texts;
    }
};

TEST_F(CInterfaceTest, HandlesCountFromOneAndReuseTheFirstEmptySlot) {
    EXPECT_EQ(MIDICLOSE(1), 0);  // no table yet
    EXPECT_EQ(open(SHORT_SONG), 1);
    EXPECT_EQ(open(SHORT_SONG), 2);
    EXPECT_EQ(open(SHORT_SONG), 3);
    EXPECT_EQ(MIDICLOSE(2), 1);
    EXPECT_EQ(MIDICLOSE(2), 0);
    EXPECT_EQ(MIDICLOSE(5), 0);
    EXPECT_EQ(open(SHORT_SONG), 2);
    // Unknown handles answer 0 everywhere.
    for (uint16_t unknown : {uint16_t{0}, uint16_t{9}}) {
        EXPECT_EQ(MIDIPLAY(unknown, 0, 0, 0, 0xFFFFFFFF, 0), 0);
        EXPECT_EQ(MIDISETOUTDEVICE(unknown, -1), 0);
        EXPECT_EQ(MIDIGETLASTPOS(unknown), 0u);
        EXPECT_EQ(MIDIGETDIVISION(unknown), 0);
        EXPECT_EQ(MIDIGETDENOM(unknown), 0);
        EXPECT_EQ(MIDITICKS2TIME(unknown, 96), 0u);
        EXPECT_EQ(MIDITIME2TICKS(unknown, 96), 0u);
    }
    EXPECT_EQ(MIDIGETDIVISION(1), 96);
    EXPECT_EQ(MIDITICKS2TIME(1, 960), 960u);
    EXPECT_EQ(MIDICLOSEALL(), 1);
    EXPECT_EQ(MIDIGETDIVISION(1), 0);
}

TEST_F(CInterfaceTest, WhatIsNoMidiFileOrHasNoInputDeviceIsRefused) {
    // A complete 44-byte WAV header with no samples: the RIFF size 36 is 44 less the first 8
    // bytes. It is refused for its format, not for being cut short.
    const Bytes wav = {'R', 'I', 'F', 'F', 36, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                       ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E,
                       0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    EXPECT_EQ(open(wav), 0);
    EXPECT_EQ(MIDIOPENFILE("/nonexistent/song.mid", 0, 0), 0);
    EXPECT_EQ(open(SHORT_SONG), 1);  // nothing was added for the refused ones
    capture::Config config;
    // The same bytes were accepted just above, so only the missing input device can be the cause
    // of the refusal.
    config.inputs = 0;
    configure(config);
    EXPECT_EQ(open(SHORT_SONG), 0);
}

TEST_F(CInterfaceTest, TheDenominatorIsTheBeatsPerBar) {
    // In a Standard MIDI File the second byte of the time signature is a power of two, so {3, 3}
    // is 3/8. The answer expected is 3, not the 8 below the line.
    const uint16_t song = open(song_file({{{0, {0x90, 60, 1}}}}, {3, 3, 24, 8}));
    EXPECT_EQ(MIDIGETDENOM(song), 3);
}

TEST_F(CInterfaceTest, TheMenuFollowsPlay) {
    const uint16_t song = open(SHORT_SONG);
    ASSERT_EQ(MIDIPLAY(song, 0, 0, 0, 0xFFFFFFFF, 0), 1);
    const HWND window = playback_window();
    ASSERT_NE(window, 0);
    EXPECT_TRUE(IsIconic(window));
    // The menu has not changed yet although play has begun: it waits for a notification, and none
    // is dispatched before the clock moves.
    EXPECT_EQ(menu_texts(), (std::vector<std::string>{"&Move", "&Close", "", "&Start Playing", "&Mute"}));
    EXPECT_EQ(MIDIPLAY(song, 0, 0, 0, 0xFFFFFFFF, 0), 0);  // already playing
    EXPECT_EQ(MIDICLOSE(song), 0);
    advance(10);
    EXPECT_NE(state(202), 0xFFFFu);  // "&Stop Playing" from the first position notification
    EXPECT_EQ(state(201), 0xFFFFu);
    advance(200);
    EXPECT_FALSE(MIDIISPLAYING());
    EXPECT_EQ(state(202), 0xFFFFu);
    EXPECT_EQ(state(201) & MF_GRAYED, 0u);
    // Start from the menu, then stop from it.
    SendMessage(window, WM_SYSCOMMAND, 201, 0);
    EXPECT_TRUE(MIDIISPLAYING());
    SendMessage(window, WM_SYSCOMMAND, 202, 0);
    EXPECT_TRUE(MIDIISPLAYING());  // until the end of play is dispatched
    advance(10);
    EXPECT_FALSE(MIDIISPLAYING());
    EXPECT_NE(state(201), 0xFFFFu);
}

TEST_F(CInterfaceTest, MuteRefusesPlayUntilCleared) {
    const uint16_t song = open(SHORT_SONG);
    ASSERT_EQ(MIDIPLAY(song, 0, 0, 0, 0xFFFFFFFF, 0), 1);
    const HWND window = playback_window();
    SendMessage(window, WM_SYSCOMMAND, 203, 0);  // also stops play
    advance(10);
    EXPECT_FALSE(MIDIISPLAYING());
    EXPECT_NE(state(203) & MF_CHECKED, 0u);
    EXPECT_NE(state(201) & MF_GRAYED, 0u);
    EXPECT_EQ(MIDIPLAY(song, 0, 0, 0, 0xFFFFFFFF, 0), 0);
    // Start from the menu is refused as well, and clearing mute does not start play by itself: the
    // last MIDIPLAY answers 1, which a song already playing would turn into 0.
    SendMessage(window, WM_SYSCOMMAND, 201, 0);
    EXPECT_FALSE(MIDIISPLAYING());
    SendMessage(window, WM_SYSCOMMAND, 203, 0);
    EXPECT_EQ(state(203) & MF_CHECKED, 0u);
    EXPECT_EQ(MIDIPLAY(song, 0, 0, 0, 0xFFFFFFFF, 0), 1);
}

TEST_F(CInterfaceTest, PlayingAnotherSongThroughTheWindowClosesThePreviousOne) {
    const uint16_t first = open(SHORT_SONG), second = open(SHORT_SONG);
    ASSERT_EQ(MIDIPLAY(first, 0, 0, 0, 0xFFFFFFFF, 0), 1);
    EXPECT_EQ(MIDIPLAY(second, 0, 0, 0, 0xFFFFFFFF, 0), 0);  // one song at a time
    advance(200);
    ASSERT_EQ(MIDIPLAY(second, 0, 0, 0, 0xFFFFFFFF, 0), 1);
    // Starting the second song closed the first: its handle is unknown again and its slot goes to
    // the next open.
    EXPECT_EQ(MIDIGETDIVISION(first), 0);
    EXPECT_EQ(open(SHORT_SONG), first);
}

TEST_F(CInterfaceTest, ClosingTheWindowOrEveryServiceStopsPlay) {
    const uint16_t song = open(SHORT_SONG);
    ASSERT_EQ(MIDIPLAY(song, 0, 0, 0, 0xFFFFFFFF, 0), 1);
    SendMessage(playback_window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(playback_window(), 0);
    advance(10);
    EXPECT_FALSE(MIDIISPLAYING());
    // Closing the window stopped play but left the song in the table, so the same handle plays
    // again.
    ASSERT_EQ(MIDIPLAY(song, 0, 0, 0, 0xFFFFFFFF, 0), 1);
    EXPECT_EQ(MIDICLOSEALL(), 1);
    // No clock step comes before this check, unlike after closing the window: the call itself ends
    // play.
    EXPECT_FALSE(MIDIISPLAYING());
    EXPECT_EQ(count(capture::Event::Kind::open), count(capture::Event::Kind::close));
}

TEST_F(CInterfaceTest, PauseThenResumeFromTheLastPosition) {
    const uint16_t song = open(song_file({{{0, {0x90, 60, 100}}, {1000, {0x80, 60, 0}}}}));
    ASSERT_EQ(MIDIPLAY(song, 0, 0, 0, 0xFFFFFFFF, 0), 1);
    advance(300);
    MIDIPAUSEPLAY();
    advance(10);
    EXPECT_FALSE(MIDIISPLAYING());
    EXPECT_NE(state(202), 0xFFFFu);  // a pause leaves "&Stop Playing"
    const uint32_t at = MIDIGETLASTPOS(song);
    EXPECT_EQ(at, 302u);
    // The third argument is the tick to start from; the song pointer stands there before the clock
    // moves.
    ASSERT_EQ(MIDIPLAY(song, 0, at, 0, 0xFFFFFFFF, 0), 1);
    EXPECT_EQ(MIDIGETSONGPOINTER(), 302u);
}

}  // namespace

/*
 * Builds songs in memory with ADDSHORTEVENT and ADDLONGEVENT and checks where each event lands in
 * the track's linked list, which note-on a note-off is paired with and which track fields follow.
 * A null result means the event was dropped. The fixture gives each test a song with one track on
 * channel 0. Pairing and sorting are switched off by a global load-for-play flag, so a test that
 * sets it must also reset it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "midi/load_mode.h"
#include "tests/midi/fixtures.h"

using namespace hl::midi::test;

namespace {

struct SongTest : ::testing::Test {
    // Declared before the track, because members are initialized in this order and the track comes
    // out of the song.
    CMIDIFILE song;
    CMIDITRACK *track = song.INSERTNEWTRACK();
};

TEST_F(SongTest, ConstructionValues) {
    CMIDIFILE fresh;
    EXPECT_EQ(fresh.DIVISION, 384);
    EXPECT_EQ(fresh.NOTES32PERQUARTER, 96);
    EXPECT_EQ(fresh.UNDOPOSITION, -1);
    EXPECT_EQ(fresh.UNDOLIMIT, 30);
    EXPECT_EQ(fresh.TIMEFORMAT, 1);
    EXPECT_EQ(fresh.GETTRACK(0), nullptr);
    EXPECT_EQ(fresh.GETSONGLENGTH(), 0u);
    EXPECT_EQ(track->NAME, "Untitled");
    EXPECT_EQ(track->CHANNEL, 0);
    EXPECT_EQ(song.TRACKCOUNT, 1);
}

TEST_F(SongTest, NoteOffPairsNearestFreeNoteOnAndUnpairedOffIsDropped) {
    track->CHANNEL = -1;
    EXPECT_EQ(track->ADDSHORTEVENT(5, 0x80, 0, 60, 0, 2), nullptr);
    EXPECT_EQ(track->GETFIRSTEVENT(), nullptr);

    CMIDIEVENT *on1 = track->ADDSHORTEVENT(0, 0x90, 0, 60, 100, 2);
    CMIDIEVENT *on2 = track->ADDSHORTEVENT(10, 0x90, 0, 60, 100, 2);
    CMIDIEVENT *off1 = track->ADDSHORTEVENT(20, 0x80, 0, 60, 0, 2);
    CMIDIEVENT *off2 = track->ADDSHORTEVENT(30, 0x90, 0, 60, 0, 2);  // velocity 0 ends a note too
    ASSERT_TRUE(on1 && on2 && off1 && off2);
    // The note-off at 20 takes the nearer note-on at 10, which leaves the one at 0 for the
    // note-off at 30. With both taken, a third note-off finds no partner and is dropped.
    EXPECT_EQ(on2->NOTEOFF, off1);
    EXPECT_EQ(on1->NOTEOFF, off2);
    EXPECT_EQ(on1->GETLENGTHINTICKS(), 30u);
    EXPECT_EQ(track->ADDSHORTEVENT(40, 0x80, 0, 60, 0, 2), nullptr);
}

TEST_F(SongTest, NoteOffFindsNoteOnOfAnyChannelButOnlyItsNote) {
    CMIDIEVENT *on = track->ADDSHORTEVENT(0, 0x90, 3, 64, 90, 2);
    track->ADDSHORTEVENT(1, 0x90, 0, 65, 90, 2);
    // Both operands are taken by reference, so NOTEOFF is compared after the call has set it. The
    // check below rules out that both were null.
    EXPECT_EQ(track->ADDSHORTEVENT(2, 0x80, 7, 64, 0, 2), on->NOTEOFF);
    EXPECT_NE(on->NOTEOFF, nullptr);
}

TEST_F(SongTest, PairingInsertedInTheMiddleWalksBack) {
    CMIDIEVENT *on = track->ADDSHORTEVENT(0, 0x90, 0, 60, 100, 2);
    track->ADDSHORTEVENT(500, 0xB0, 0, 10, 1, 2);
    // Goes in before the controller at 500, so the search for its note-on has to start from the
    // place of insertion, not from the end of the list.
    CMIDIEVENT *off = track->ADDSHORTEVENT(100, 0x80, 0, 60, 0, 2);
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(on->NOTEOFF, off);
    EXPECT_EQ(off->GETNEXT()->TICKS, 500u);
}

TEST_F(SongTest, InsertionPlaces) {
    track->ADDSHORTEVENT(0, 0x90, 0, 62, 100, 2);  // to pair the note-off below
    CMIDIEVENT *a = track->ADDSHORTEVENT(100, 0xB0, 0, 1, 1, 2);
    CMIDIEVENT *b = track->ADDSHORTEVENT(100, 0xB0, 0, 2, 2, 2);
    CMIDIEVENT *c = track->ADDSHORTEVENT(200, 0xB0, 0, 3, 3, 2);
    CMIDIEVENT *off = track->ADDSHORTEVENT(100, 0x80, 0, 62, 0, 2);
    CMIDIEVENT *ctl = track->ADDSHORTEVENT(100, 0xB0, 0, 4, 4, 2);
    // The note-off lands behind the first of the two controllers at tick 100 and before the
    // second, while the later controller goes behind both. The whole order is a, off, b, ctl, c.
    EXPECT_EQ(a->GETNEXT(), off);
    EXPECT_EQ(off->GETNEXT(), b);
    EXPECT_EQ(b->GETNEXT(), ctl);
    EXPECT_EQ(ctl->GETNEXT(), c);
    CMIDIEVENT *same = track->ADDSHORTEVENT(200, 0xE0, 0, 0, 64, 2);  // equal to the last: appended
    EXPECT_EQ(c->GETNEXT(), same);
}

TEST_F(SongTest, LongEventsAtTickZeroAreReversedAndBankSelectGoesFirst) {
    track->ADDSHORTEVENT(0, 0xC0, 0, 5, 0, 1);
    for (uint8_t type : {1, 2, 3}) track->ADDLONGEVENT(0, type, reinterpret_cast<const uint8_t *>("x"), 1);
    CMIDIEVENT *bank = track->ADDSHORTEVENT(0, 0xB0, 0, 0, 9, 2);
    EXPECT_EQ(track->GETFIRSTEVENT(), bank);
    EXPECT_EQ(track->BANKNUMBER, 9);
    // Each text event went to the front, so types 1, 2, 3 read 3, 2, 1. The bank select,
    // controller 0, still goes before them, and the program change stays last.
    EXPECT_EQ(listing(*track), (std::vector<std::string>{"0:B00009", "0:FF0378", "0:FF0278", "0:FF0178", "0:C005"}));
    EXPECT_EQ(track->PROGRAMEVENT->MESSAGE[1], 5);
}

TEST_F(SongTest, ChannelTracking) {
    struct Case {
        int16_t start;
        std::vector<std::pair<uint16_t, uint16_t>> events;  // kind, channel
        // A value of -1 means no channel yet and -2 means events on different channels. A note-on
        // on channel 2 followed by a controller on 5 gives -2.
        int16_t expected;
    };
    const Case cases[] = {
        {-1, {{0x90, 2}, {0xB0, 2}}, 2},
        {-1, {{0x90, 2}, {0xB0, 5}}, -2},
        {-1, {{0xB0, 4}, {0xB0, 6}}, -1},  // only a note-on fixes the channel
        {0, {{0xC0, 3}}, -2},              // a new track starts on channel 0
    };
    for (const Case &c : cases) {
        CMIDITRACK *t = song.INSERTNEWTRACK();
        t->CHANNEL = c.start;
        uint32_t tick = 0;
        for (auto [kind, channel] : c.events) t->ADDSHORTEVENT(tick++, kind, channel, 1, 1, 2);
        EXPECT_EQ(t->CHANNEL, c.expected);
    }
}

// The data-byte count sets the length; a count outside 1..2 takes what the kind
// carries, so that the saved message keeps its data.
TEST_F(SongTest, ShortEventLengthFollowsTheDataByteCount) {
    struct Case {
        uint16_t kind, data_bytes;
        uint8_t length;
    };
    // LENGTH includes the status byte, so two data bytes give 3, even for a program change. Counts
    // of 0 and 7 fall back to the kind: 2 for 0xC0 and 0xD0, 3 for the others.
    for (const Case c : {Case{0xB0, 1, 2}, Case{0xB0, 2, 3}, Case{0xC0, 2, 3}, Case{0xB0, 0, 3}, Case{0xE0, 0, 3},
                         Case{0xC0, 0, 2}, Case{0xD0, 0, 2}, Case{0xB0, 7, 3}}) {
        CMIDIEVENT *event = track->ADDSHORTEVENT(100, c.kind, 0, 1, 2, c.data_bytes);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->LENGTH, c.length) << std::hex << c.kind << " with " << c.data_bytes;
    }
}

TEST_F(SongTest, StatusNamesAndSetters) {
    char name[16];
    std::memset(name, '#', sizeof name);
    CMIDIEVENT *zero = track->ADDSHORTEVENT(0, 0x91, 0, 60, 0, 2);  // unpaired note-off: dropped
    EXPECT_EQ(zero, nullptr);
    CMIDIEVENT *on = track->ADDSHORTEVENT(0, 0x90, 1, 60, 100, 2);
    CMIDIEVENT *off = track->ADDSHORTEVENT(1, 0x90, 1, 60, 0, 2);
    // Its status is 0x91, yet the name is NoteOff because the velocity is 0.
    off->GETSTATUSNAME(name, sizeof name);
    EXPECT_STREQ(name, "NoteOff");
    on->GETSTATUSNAME(name, sizeof name);
    EXPECT_STREQ(name, "NoteOn");
    // Six bytes hold five letters and the terminator.
    track->ADDSHORTEVENT(2, 0xD0, 0, 1, 0, 1)->GETSTATUSNAME(name, 6);
    EXPECT_STREQ(name, "Chann");  // cut to the given size
    std::strcpy(name, "unchanged");
    // A meta event has no name here, and the buffer is left as it was.
    track->ADDLONGEVENT(3, 1, nullptr, 0)->GETSTATUSNAME(name, sizeof name);
    EXPECT_STREQ(name, "unchanged");

    on->SETCHANNEL(3);
    // Just the low four bits change, from 0x91 to 0x93.
    EXPECT_EQ(on->STATUS(), 0x93);
    EXPECT_EQ(on->MESSAGE[1], 60);
}

TEST_F(SongTest, NewFileInit) {
    CMIDIFILE fresh;
    ASSERT_EQ(fresh.NEWFILEINIT(4, 3, 96), 1);
    EXPECT_EQ(fresh.DIVISION, 96);
    EXPECT_EQ(fresh.BEATSPERBAR, 3);
    EXPECT_EQ(fresh.NOTES32PERQUARTER, 8);
    // 03 02 is a 3/4 bar, since the denominator is a power of two, and 09 27 C0 is 600000
    // microseconds a quarter, or 100 beats a minute.
    EXPECT_EQ(listing(*fresh.GETTRACK(0)), (std::vector<std::string>{"0:FF5803021808", "0:FF590000", "0:FF510927C0"}));
    EXPECT_EQ(fresh.GETSPEED(0), 100);
}

TEST_F(SongTest, LoadForPlayAppendsWithoutPairing) {
    hl::midi::set_load_for_play(true);
    CMIDIEVENT *off = track->ADDSHORTEVENT(0, 0x80, 0, 60, 0, 2);
    CMIDIEVENT *on = track->ADDSHORTEVENT(10, 0x90, 0, 60, 100, 2);
    // In this mode an event goes to the end even when its tick is lower than the last one, so tick
    // 5 follows tick 10.
    CMIDIEVENT *early = track->ADDSHORTEVENT(5, 0xB0, 0, 0, 3, 2);
    CMIDIEVENT *off2 = track->ADDSHORTEVENT(20, 0x80, 0, 60, 0, 2);
    // Reset before the first ASSERT, which would return early on failure and leave the mode on for
    // other tests.
    hl::midi::set_load_for_play(false);
    ASSERT_TRUE(off && on && early && off2);
    EXPECT_EQ(on->NOTEOFF, nullptr);
    // A note-on without a partner reports a length of 1 tick.
    EXPECT_EQ(on->GETLENGTHINTICKS(), 1u);
    EXPECT_EQ(track->GETLASTEVENT(), off2);
    EXPECT_EQ(early->GETPREV(), on);
}

TEST_F(SongTest, UnpairedNoteOnsRemovedAndTracksDeleted) {
    CMIDIEVENT *keep = track->ADDSHORTEVENT(0, 0x90, 0, 60, 100, 2);
    track->ADDSHORTEVENT(1, 0x90, 0, 61, 100, 2);
    track->ADDSHORTEVENT(2, 0x80, 0, 60, 0, 2);
    song.TESTFORMATCHINGNOTES();
    // Note 61 has no note-off and is removed; the pair for 60 remains, and its note-off at tick 2
    // sets the song length.
    EXPECT_EQ(track->EVENTCOUNT(), 2u);
    EXPECT_EQ(track->GETFIRSTEVENT(), keep);
    EXPECT_EQ(song.GETSONGLENGTH(), 2u);

    CMIDIFILE other;
    CMIDITRACK *foreign = other.INSERTNEWTRACK();
    // A track of another song is refused with 0.
    EXPECT_EQ(song.DELETETRACK(foreign), 0);
    EXPECT_EQ(song.DELETETRACK(track), 1);
    EXPECT_EQ(song.TRACKCOUNT, 0);
    EXPECT_EQ(song.GETTRACK(0), nullptr);
}

TEST(SongPairing, ManyOverlappingNotesPairInLinearTime) {
    // 200000 overlapping notes of one pitch: nearest-first pairing must not walk back.
    CMIDIFILE song;
    CMIDITRACK *t = song.INSERTNEWTRACK();
    constexpr uint32_t n = 200000;
    for (uint32_t i = 0; i < n; ++i) t->ADDSHORTEVENT(i, 0x90, 0, 60, 100, 2);
    for (uint32_t i = 0; i < n; ++i) ASSERT_NE(t->ADDSHORTEVENT(n + i, 0x80, 0, 60, 0, 2), nullptr);
    // The first note-on is the last to find a partner: it starts at 0 and ends at 399999. Walking
    // back over all paired events would take about n * n = 40000000000 steps in total.
    EXPECT_EQ(t->GETFIRSTEVENT()->GETLENGTHINTICKS(), 2 * n - 1);
}

}  // namespace

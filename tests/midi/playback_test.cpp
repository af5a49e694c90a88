// The playback engine on the capture devices and the manual clock: a tick every
// 2 ms, a tick per millisecond of song time.
#include <gtest/gtest.h>

#include <thread>

#include "midi/playback.h"
#include "platform/devices/midi_out.h"
#include "tests/midi/playback_fixtures.h"

using namespace hl::midi::test;
using Kind = capture::Event::Kind;
// Passed as PLAYSONG's right mark when a test sets none, so that play runs to the last event
// instead of stopping at a given position.
constexpr uint32_t NO_MARK = 0xFFFFFFFF;

namespace {

// Loads the file image on construction. EXPECT_TRUE is used because gtest's ASSERT macros return
// from the function they stand in, which a constructor does not allow; after a failed load the
// test body still runs. Destroying a Song that is playing ends play first.
struct Song {
    explicit Song(const Bytes &bytes) { EXPECT_TRUE(load(song, bytes)); }
    CMIDIFILE song;
    CMIDITRACK &track(uint16_t i) { return *song.GETTRACK(i); }
};

const Bytes SIMPLE = song_file({{{0, {0xC0, 5}}, {10, {0x90, 60, 100}}, {20, {0x80, 60, 0}}, {30, {0xB0, 10, 64}}}});

TEST_F(PlaybackTest, ASongOfMetaEventsOnlyPlaysNothingAndClosesItsOutputs) {
    Song s(song_file({{{0, {0xFF, 0x03, 0x01, 'x'}}}}));
    NotifyWindow notify;
    // PLAYSONG reports success, yet play is already over when it returns. The output has still
    // been opened and closed once, and the window gets no code at all, not even the 1 that ends an
    // ordinary song.
    EXPECT_EQ(s.song.PLAYSONG(notify.window, 0, 0, NO_MARK, 0), 1);
    EXPECT_FALSE(s.song.ISPLAYING());
    advance(100);
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(count(Kind::open), 1);
    EXPECT_EQ(count(Kind::close), 1);
    EXPECT_TRUE(notify.codes().empty());
    EXPECT_EQ(s.track(0).OUTPUT, 0);
}

TEST_F(PlaybackTest, StartAtZeroSendsTheFirstNonNoteTwiceAndEndsWithNotificationOne) {
    Song s(SIMPLE);
    NotifyWindow notify;
    // The 40 puts position notifications 82 ms apart, so one code 0, at 1004, falls before the
    // song ends shortly after 1030. That is why the codes are exactly 0 and 1.
    SETTIMERVALUES(2, 1, 40);
    ASSERT_EQ(s.song.PLAYSONG(notify.window, 0, 0, NO_MARK, 0), 1);
    EXPECT_EQ(s.song.PLAYSONG(notify.window, 0, 0, NO_MARK, 0), 0);  // already playing
    // Every channel of the output gets its controllers reset before anything plays.
    const auto events = capture::events();
    // From index 1 on there are two messages per channel, so channel n has indexes 1 + 2n and 2 +
    // 2n, and channel 15 ends at 32. The status is packed in the low byte: 0x405BB0 is status
    // 0xB0, controller 0x5B, value 0x40.
    ASSERT_GE(events.size(), 33u);
    EXPECT_EQ(events[1].message, 0x79B0u);
    EXPECT_EQ(events[2].message, 0x405BB0u);
    EXPECT_EQ(events[32].message, 0x405BBFu);
    advance(100);
    // The capture clock starts at 1000, so an event at tick t is expected at 1000 + t. The program
    // change at tick 0 leaves at 1000 from the chase list and again at 1002, when the first timer
    // tick reaches it in the track. The controller resets checked above are not part of played().
    EXPECT_EQ(played(),
              (std::vector<Sent>{{1000, 0x05C0}, {1002, 0x05C0}, {1010, 0x643C90}, {1020, 0x3C80}, {1030, 0x400AB0}}));
    EXPECT_FALSE(s.song.ISPLAYING());
    EXPECT_EQ(notify.codes(), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(count(Kind::close), 1);
    EXPECT_EQ(s.track(0).OUTPUT, 0);
}

TEST_F(PlaybackTest, StartInTheMiddleChasesTheLatestValues) {
    Song s(song_file({{{0, {0xC0, 5}},
                       {0, {0xB0, 7, 100}},
                       {0, {0xB0, 10, 20}},
                       {5000, {0xB0, 7, 80}},
                       {12000, {0x90, 60, 100}},
                       {12100, {0x80, 60, 0}}}}));
    // Events before 10000 are reduced to their latest values: controller 7 goes out as 80 (0x50)
    // from tick 5000, not as 100 from tick 0. These leave at 1000, ahead of the first timer tick.
    // The note at 12000 follows 2000 ms later, at 3000.
    ASSERT_EQ(s.song.PLAYSONG(0, 10000, 0, NO_MARK, 0), 1);
    EXPECT_EQ(s.song.GETSONGPOINTER(), 10000u);
    advance(2200);
    EXPECT_EQ(played(), (std::vector<Sent>{
                            {1000, 0x05C0}, {1000, 0x140AB0}, {1000, 0x5007B0}, {3000, 0x643C90}, {3100, 0x3C80}}));
}

TEST_F(PlaybackTest, ARightMarkEndsPlayWithAllNotesOff) {
    std::vector<TimedEvent> notes;
    for (uint32_t t = 0; t < 8000; t += 1000) {
        notes.push_back({t, {0x90, 60, 100}});
        notes.push_back({t + 500, {0x80, 60, 0}});
    }
    Song s(song_file({notes}));
    NotifyWindow notify;
    ASSERT_EQ(s.song.PLAYSONG(notify.window, 0, 0, 3840, 0), 1);
    // Stops one tick short of the mark at 3840, so that the count taken next separates the
    // notes-off messages sent at the start from the 16, one per channel, that the stop adds.
    advance(3838);
    EXPECT_TRUE(s.song.ISPLAYING());

    const int before = notes_off_messages();
    advance(4);
    EXPECT_FALSE(s.song.ISPLAYING());
    EXPECT_EQ(notes_off_messages(), before + 16);
    EXPECT_EQ(played().back().time, 4500u);  // the note off at 3500 was the last
    EXPECT_EQ(notify.codes().back(), 1u);
}

TEST_F(PlaybackTest, ARightMarkBeyondTheEndIsWaitedFor) {
    Song s(song_file({{{0, {0x90, 60, 100}}, {100, {0x80, 60, 0}}}}));
    NotifyWindow notify;
    ASSERT_EQ(s.song.PLAYSONG(notify.window, 0, 0, 500, 0), 1);
    // The last event is at 100, so from there play goes on in silence; the mark at 500, not the
    // end of the events, decides when it stops.
    advance(490);
    EXPECT_TRUE(s.song.ISPLAYING());
    advance(20);
    EXPECT_FALSE(s.song.ISPLAYING());
    EXPECT_EQ(notify.codes().back(), 1u);
}

TEST_F(PlaybackTest, RepeatRestartsAtTheLeftMarkWithItsChaseList) {
    Song s(song_file({{{0, {0xC0, 5}}, {1000, {0xB0, 7, 80}}, {1600, {0x90, 60, 100}}, {1700, {0x80, 60, 0}}}}));
    NotifyWindow notify;
    // Play begins at 0 and not at the left mark; 1536 comes into use when the song has ended and
    // play goes back.
    ASSERT_EQ(s.song.PLAYSONG(notify.window, 0, 1536, NO_MARK, 1), 1);
    advance(1702);  // the last event went out at 2700; the next tick restarts
    const std::vector<Sent> all = played();
    // The first pass gives five messages: the program at 1000 and 1002, the controller at 2000 and
    // the note at 2600 and 2700. The restart adds two from the chase list, the latest program and
    // controller 7 before the left mark.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(std::vector<Sent>(all.begin() + 5, all.end()), (std::vector<Sent>{{2702, 0x05C0}, {2702, 0x5007B0}}));
    advance(100);
    // The restart at 2702 stands for tick 1536, so the note at tick 1600 comes 64 ms later, at
    // 2766.
    EXPECT_EQ(played().back(), (Sent{2766, 0x643C90}));
    EXPECT_TRUE(s.song.ISPLAYING());
    for (uint32_t code : notify.codes()) EXPECT_EQ(code, 0u);
}

TEST_F(PlaybackTest, RepeatThatWouldPlayNothingEndsPlay) {
    // A left mark after the last event, and a left mark at the right mark.
    for (auto [left, right] : {std::pair{400u, NO_MARK}, std::pair{150u, 150u}}) {
        Song s(song_file({{{0, {0x90, 60, 100}}, {100, {0x80, 60, 0}}, {300, {0x90, 62, 100}}}}));
        NotifyWindow notify;
        // The last event is at 300, so nothing follows a left mark of 400, and the range from 150
        // to 150 is empty. Although repeat is on, play must end with code 1 instead of restarting
        // forever without a note to send.
        ASSERT_EQ(s.song.PLAYSONG(notify.window, 0, left, right, 1), 1);
        advance(600);
        EXPECT_FALSE(s.song.ISPLAYING()) << left;
        EXPECT_EQ(notify.codes().back(), 1u) << left;
    }
}

TEST_F(PlaybackTest, PauseEndsWithNotificationTwoAndKeepsThePosition) {
    Song s(song_file({{{0, {0x90, 60, 100}}, {5000, {0x80, 60, 0}}}}));
    NotifyWindow notify;
    ASSERT_EQ(s.song.PLAYSONG(notify.window, 0, 0, NO_MARK, 0), 1);
    advance(500);
    MIDIPAUSEPLAY();
    // The pause takes hold on the next tick, so the clock has to move before the checks. That tick
    // is also why the position is 502 and not 500.
    advance(10);
    EXPECT_FALSE(s.song.ISPLAYING());
    EXPECT_EQ(notify.codes().back(), 2u);
    EXPECT_EQ(s.song.MIDIGETLASTPOS(), 502u);
    EXPECT_EQ(notes_off_messages(), 32);  // at the start and at the stop
}

TEST_F(PlaybackTest, AMutedTrackKeepsItsPlace) {
    Song s(song_file({{{100, {0x90, 60, 100}},
                       {150, {0x80, 60, 0}},
                       {200, {0x90, 62, 100}},
                       {250, {0x80, 62, 0}},
                       {300, {0x90, 64, 100}},
                       {320, {0x80, 64, 0}}}}));
    s.track(0).AUDIBLE = 0;
    ASSERT_EQ(s.song.PLAYSONG(0, 0, 0, NO_MARK, 0), 1);
    // By 260 the events at 100 to 250 have been passed over unsent. Making the track audible does
    // not send them late; the next message is the note at 300.
    advance(260);
    EXPECT_TRUE(played().empty());
    s.track(0).AUDIBLE = 1;
    advance(100);
    EXPECT_EQ(played(), (std::vector<Sent>{{1300, 0x644090}, {1320, 0x4080}}));
}

TEST_F(PlaybackTest, ATrackChannelOverridesTheStoredOneUnlessMixed) {
    Song s(song_file({{{10, {0x91, 60, 100}}, {16, {0x81, 60, 0}}, {20, {0x92, 61, 100}}, {26, {0x82, 61, 0}}},
                      {{30, {0x90, 62, 100}}, {36, {0x80, 62, 0}}, {40, {0xB0, 7, 1}}}}));
    // The first track holds channels 1 and 2, so loading gives it CHANNEL -2 and its messages keep
    // their stored channels. The second is set to 3, which replaces the stored 0 in notes and
    // controllers alike: 0x90 leaves as 0x93 and 0xB0 as 0xB3.
    ASSERT_EQ(s.track(0).CHANNEL, -2);
    s.track(1).CHANNEL = 3;
    ASSERT_EQ(s.song.PLAYSONG(0, 0, 0, NO_MARK, 0), 1);
    advance(100);
    EXPECT_EQ(played(), (std::vector<Sent>{{1010, 0x643C91},
                                           {1016, 0x3C81},
                                           {1020, 0x643D92},
                                           {1026, 0x3D82},
                                           {1030, 0x643E93},
                                           {1036, 0x3E83},
                                           {1040, 0x0107B3}}));
}

TEST_F(PlaybackTest, AChordLeavesOnConsecutiveTicksAndTheMeterFollowsIt) {
    Song s(song_file({{{100, {0x90, 60, 90}},
                       {100, {0x90, 64, 91}},
                       {100, {0x90, 67, 92}},
                       {100, {0x90, 72, 93}},
                       {200, {0x80, 60, 0}},
                       {200, {0x80, 64, 0}},
                       {200, {0x80, 67, 0}},
                       {200, {0x80, 72, 0}}}}));
    ASSERT_EQ(s.song.PLAYSONG(0, 0, 0, NO_MARK, 0), 1);
    advance(150);
    const auto sent = played();
    ASSERT_EQ(sent.size(), 4u);
    // One event of the track leaves per 2 ms tick, so the four notes at tick 100 go out at 1100,
    // 1102, 1104 and 1106.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(sent[i].time, 1100 + 2 * i);
    uint8_t meter[16] = {};
    MIDIREADSAMPLEDVELOCITYS(meter);
    // Slot 0 belongs to channel 0 and holds the velocity of the chord's fourth note. After 60 ms
    // more the note offs have left, at 1200 to 1206, and the slot is back to 0.
    EXPECT_EQ(meter[0], 93);
    advance(60);
    MIDIREADSAMPLEDVELOCITYS(meter);
    EXPECT_EQ(meter[0], 0);
}

TEST_F(PlaybackTest, PositionNotificationsComeEveryNotifyPeriodPlusOneTicks) {
    Song s(song_file({{{0, {0x90, 60, 100}}, {1000, {0x80, 60, 0}}}}));
    NotifyWindow notify;
    SETTIMERVALUES(2, 1, 40);
    ASSERT_EQ(s.song.PLAYSONG(notify.window, 0, 0, NO_MARK, 0), 1);
    advance(250);
    std::vector<uint32_t> times;
    for (const Sent &n : NotifyWindow::received()) times.push_back(n.time);
    // A period of 40 means 41 ticks of 2 ms, or 82 ms between notifications. The first one comes
    // on the second tick, not after a full period.
    EXPECT_EQ(times, (std::vector<uint32_t>{1004, 1086, 1168, 1250}));
}

TEST_F(PlaybackTest, PatchesOfTheTracksAreCachedOnTheLastTracksOutput) {
    Song s(song_file({{{0, {0xC2, 5}}, {10, {0x92, 60, 100}}}, {{0, {0xC4, 5}}, {0, {0xC5, 9}}, {10, {0x95, 60, 1}}}}));
    ASSERT_EQ(s.song.PLAYSONG(0, 0, 0, NO_MARK, 0), 1);
    capture::Event cached{};
    for (const auto &event : capture::events())
        if (event.kind == Kind::cache_patches) cached = event;
    ASSERT_EQ(cached.patches.size(), 128u);
    EXPECT_EQ(cached.flags, MIDI_CACHE_ALL);
    // The index is the program and the set bit is the channel. Bit 4 is absent here because the
    // second track's program 5 on channel 4 is replaced by its program 9 on channel 5.
    EXPECT_EQ(cached.patches[5], 1u << 2);
    EXPECT_EQ(cached.patches[9], 1u << 5);  // the track's program is its last one at tick 0
    EXPECT_EQ(count(Kind::open), 1);        // both tracks share the mapper's output
}

TEST_F(PlaybackTest, PlayIsRefusedOutsideTheModelAndWhenADeviceFails) {
    capture::Config config;
    // The default configuration already has an output at index 0, so these two become devices 1
    // and 2. The last flag makes opening Broken fail.
    config.outputs.push_back({"Port", false, false});
    config.outputs.push_back({"Broken", false, true});
    configure(config);
    {
        Song s(song_file({{{0, {0x90, 60, 1}}}, {{0, {0x91, 60, 1}}}}));
        s.track(0).DEVICE = 1;
        s.track(1).DEVICE = 2;
        EXPECT_EQ(s.song.PLAYSONG(0, 0, 0, NO_MARK, 0), 0);
        // The first track's device opens before the second's fails, so the refusal has to close it
        // again and reset OUTPUT, or an output would stay open with no song playing.
        EXPECT_EQ(count(Kind::open), 1);
        EXPECT_EQ(count(Kind::close), 1);
        EXPECT_EQ(s.track(0).OUTPUT, 0);
        s.track(1).DEVICE = 16;
        EXPECT_EQ(s.song.PLAYSONG(0, 0, 0, NO_MARK, 0), 0);
    }
    CMIDIFILE many;
    for (int i = 0; i < 129; ++i) many.INSERTNEWTRACK()->ADDSHORTEVENT(0, 0x90, 0, 60, 1, 2);
    EXPECT_EQ(many.PLAYSONG(0, 0, 0, NO_MARK, 0), 0);
    Song s(SIMPLE);
    // This flag belongs to the engine and not to one song, so it must be cleared again or later
    // plays would be refused too.
    hl::midi::set_play_muted(true);
    EXPECT_EQ(s.song.PLAYSONG(0, 0, 0, NO_MARK, 0), 0);
    hl::midi::set_play_muted(false);
    EXPECT_EQ(s.song.PLAYSONG(0, 0, 0, NO_MARK, 0), 1);
}

TEST_F(PlaybackTest, DeletingATrackOrTheSongEndsPlayFirst) {
    NotifyWindow notify;
    {
        Song s(SIMPLE);
        s.song.INSERTNEWTRACK();
        ASSERT_EQ(s.song.PLAYSONG(notify.window, 0, 0, NO_MARK, 0), 1);
        // The clock does not move between this call and the checks: play has ended and the output
        // is closed by the time DELETETRACK returns.
        EXPECT_EQ(s.song.DELETETRACK(s.song.GETTRACK(1)), 1);
        EXPECT_FALSE(s.song.ISPLAYING());
        EXPECT_EQ(count(Kind::close), 1);
        // Starts play again so that the closing brace destroys a playing song. The window is
        // declared outside the block and outlives it, so it can still receive the second code 1.
        ASSERT_EQ(s.song.PLAYSONG(notify.window, 0, 0, NO_MARK, 0), 1);
    }
    EXPECT_FALSE(MIDIISPLAYING());
    EXPECT_EQ(count(Kind::close), 2);
    advance(10);
    EXPECT_EQ(notify.codes(), (std::vector<uint32_t>{1, 1}));
}

TEST_F(PlaybackTest, SetDeviceOpensAnOutputOnlyDuringPlay) {
    capture::Config config;
    config.outputs.push_back({"Port", false, false});
    configure(config);
    Song s(SIMPLE);
    s.track(0).SETDEVICE(1, 0);
    EXPECT_EQ(count(Kind::open), 0);
    ASSERT_EQ(s.song.PLAYSONG(0, 0, 0, NO_MARK, 0), 1);
    s.track(0).SETDEVICE(0, 0);  // into its slot, closed with the others
    EXPECT_EQ(count(Kind::open), 2);
    hl::midi::end_play_now();
    EXPECT_EQ(count(Kind::close), 2);
}

TEST_F(PlaybackTest, PanicSilencesEveryDeviceThatOpens) {
    capture::Config config;
    config.outputs.push_back({"Broken", false, true});
    configure(config);
    MIDIPANIC();
    const auto events = capture::events();
    // Device 0 gives an open, a note off for 128 keys on 16 channels, and a close; Broken adds
    // nothing. The note offs fill indexes 1 to 2048, from key 0 on channel 0 to key 127 on channel
    // 15.
    ASSERT_EQ(events.size(), 2u + 128 * 16);
    EXPECT_EQ(events[0].device, 0);
    EXPECT_EQ(events[1].message, 0x0080u);
    EXPECT_EQ(events[2048].message, 0x7F8Fu);
}

// The tick on the timer's thread while the caller takes events out of the lists.
TEST(PlaybackOnTheTimerThread, PlaysToTheEndWhileEventsAreRemoved) {
    capture::configure({});
    std::vector<TimedEvent> kept, removed;
    for (uint32_t t = 0; t < 300; ++t) {
        kept.push_back({t, {0xE0, static_cast<uint8_t>(t % 128), 1}});
        removed.push_back({t, {0xE1, static_cast<uint8_t>(t % 128), 1}});
    }
    CMIDIFILE song;
    ASSERT_TRUE(load(song, song_file({kept, removed})));
    ASSERT_EQ(song.PLAYSONG(0, 0, 0, NO_MARK, 0), 1);
    CMIDITRACK *track = song.GETTRACK(1);
    std::vector<CMIDIEVENT *> taken;
    // Empties the second track from its end while the tick plays it from the start. REMOVEFROMLIST
    // unlinks an event without freeing it, so the test owns what it collects and deletes it once
    // play has ended, when the tick can no longer reach it.
    while (CMIDIEVENT *event = track->GETLASTEVENT()) {
        event->REMOVEFROMLIST();
        taken.push_back(event);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    MSG msg;
    while (song.ISPLAYING() && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    int on_channel_zero = 0;
    for (const Sent &sent : played()) on_channel_zero += (sent.message & 0xFF) == 0xE0;
    EXPECT_EQ(on_channel_zero, 301);  // the first once more, from the chase list
    for (CMIDIEVENT *event : taken) delete event;
    capture::release();
}

// The caller moves a track between devices while the tick sends its events;
// run under ThreadSanitizer, this shows the move is kept apart from the tick.
TEST(PlaybackOnTheTimerThread, PlaysToTheEndWhileATrackMovesBetweenDevices) {
    capture::Config config;
    config.outputs.push_back({"Port", false, false});
    capture::configure(config);
    std::vector<TimedEvent> bends;
    for (uint32_t t = 0; t < 300; ++t) bends.push_back({t, {0xE0, static_cast<uint8_t>(t % 128), 1}});
    CMIDIFILE song;
    ASSERT_TRUE(load(song, song_file({bends})));
    ASSERT_EQ(song.PLAYSONG(0, 0, 0, NO_MARK, 0), 1);
    // Asks for up to 1000 moves but stops when play ends. A device that is already open is used
    // again, so however many moves there are, they cost just two further opens.
    for (int i = 0; i < 1000 && song.ISPLAYING(); ++i) {
        song.GETTRACK(0)->SETDEVICE(static_cast<int16_t>(i % 2), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    MSG msg;
    while (song.ISPLAYING() && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    int bent = 0, on_port = 0;
    for (const capture::Event &event : capture::events()) {
        if (event.kind != Kind::short_message || (event.message & 0xFF) != 0xE0) continue;
        ++bent;
        on_port += event.device == 1;
    }
    EXPECT_EQ(bent, 301);  // the first once more, from the chase list
    // Both bounds are needed: some bends must reach device 1 and some must go elsewhere, which
    // shows that the moves took effect in the middle of play.
    EXPECT_GT(on_port, 0);
    EXPECT_LT(on_port, bent);
    EXPECT_EQ(count(Kind::open), 3);  // the mapper, then devices 1 and 0 into their slots
    EXPECT_EQ(count(Kind::close), 3);
    capture::release();
}

TEST(PlayOneNote, LastsItsDurationAndChangesTheProgramOnlyWhenGiven) {
    capture::configure({});
    CMIDIFILE song;
    // 0xFFFF asks for no program change, so the first round expects two messages and the second a
    // leading 0x07C2.
    for (uint16_t program : {uint16_t{0xFFFF}, uint16_t{7}}) {
        capture::clear();
        ASSERT_EQ(song.PLAYONENOTE(0, 2, program, 60, 100, 30), 1);
        auto sent = played();
        if (program != 0xFFFF) {
            ASSERT_FALSE(sent.empty());
            EXPECT_EQ(sent.front().message, 0x07C2u);
            sent.erase(sent.begin());
        }
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].message, 0x643C92u);
        // The note is ended by a note on with velocity 0, not by status 0x82. Both messages are
        // already captured when PLAYONENOTE returns, so the call holds its caller for the whole
        // duration.
        EXPECT_EQ(sent[1].message, 0x003C92u);
        EXPECT_GE(sent[1].time - sent[0].time, 30u);
    }
    EXPECT_EQ(song.PLAYONENOTE(5, 0, 0xFFFF, 60, 100, 1), 0);  // no such device
    capture::release();
}

}  // namespace

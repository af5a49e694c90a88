/*
 * Checks how a song converts between ticks, milliseconds, speed and position texts through its
 * tempo map. An entry holds a tick, the time at which it starts and the microseconds per quarter,
 * and it points to the tempo event in the track, which SETSPEED rewrites along with it. Tests add
 * a tempo event to the track first and then register it with ADDTEMPO. At the initial 384 ticks a
 * quarter, a stretch lasts ticks * tempo / 384 / 1000 ms.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/midi/fixtures.h"

using namespace hl::midi::test;

namespace {

struct TempoTest : ::testing::Test {
    CMIDIFILE song;
    CMIDITRACK *track = song.INSERTNEWTRACK();
    RecordingEngine engine;

    CMIDIEVENT *tempo(uint32_t ticks, uint32_t us_per_quarter) {
        // The event data holds the tempo in three bytes, highest first: 500000 becomes 07 A1 20.
        // Higher bits are cut off.
        const uint8_t bytes[3] = {static_cast<uint8_t>(us_per_quarter >> 16), static_cast<uint8_t>(us_per_quarter >> 8),
                                  static_cast<uint8_t>(us_per_quarter)};
        CMIDIEVENT *event = track->ADDLONGEVENT(ticks, 0x51, bytes, 3);
        EXPECT_EQ(song.ADDTEMPO(event), 1);
        return event;
    }
};

TEST_F(TempoTest, DefaultTempoWithoutEntries) {
    EXPECT_EQ(song.TICKS2TIME(384), 600u);
    EXPECT_EQ(song.TIME2TICKS(600), 384u);
    EXPECT_EQ(song.GETSPEED(0), 100);
    // At 600 ms per 384 ticks the result would be about 6.7 thousand million ms, which does not
    // fit 32 bits, so it stops at the largest value.
    EXPECT_EQ(song.TICKS2TIME(0xFFFFFFFF), 0xFFFFFFFFu);
}

TEST_F(TempoTest, ConversionsAcrossTwoEntries) {
    tempo(0, 500000);
    EXPECT_EQ(song.TICKS2TIME(768), 1000u);
    EXPECT_EQ(song.GETSPEED(0), 120);
    EXPECT_EQ(song.TICKS2SEC(1536), 2u);
    tempo(1536, 1000000);
    const auto entries = song.TEMPOMAP.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].TIME, 2000u);
    // The first 1536 ticks are four quarters of 500 ms, and the remaining 384 are one quarter of
    // 1000 ms.
    EXPECT_EQ(song.TICKS2TIME(1920), 3000u);
    EXPECT_EQ(song.TIME2TICKS(3000), 1920u);
    EXPECT_EQ(song.TICKS2SEC(1920), 3u);
    // Both arguments are written: ticks comes back as the distance from the entry in force, 1600 -
    // 1536 = 64, and time as the start of that entry.
    uint32_t ticks = 1600, time = 0;
    EXPECT_EQ(song.GETTEMPO(ticks, &time), 1000000u);
    EXPECT_EQ(ticks, 64u);
    EXPECT_EQ(time, 2000u);
}

TEST_F(TempoTest, FirstEntryAfterTickZeroStartsWhereTheDefaultTempoReaches) {
    tempo(768, 500000);
    EXPECT_EQ(song.TEMPOMAP.entries()[0].TIME, 1200u);
    EXPECT_EQ(song.TICKS2TIME(384), 600u);
    // Two quarters at the default 600 ms and one at 500 ms.
    EXPECT_EQ(song.TICKS2TIME(1152), 1700u);
}

TEST_F(TempoTest, EarlierEntryRecomputesLaterTimes) {
    tempo(1536, 1000000);
    EXPECT_EQ(song.TEMPOMAP.entries()[0].TIME, 2400u);
    tempo(0, 500000);
    // The start was 4 * 600 = 2400 ms while the default tempo led up to it, and becomes 4 * 500
    // once an entry at tick 0 exists.
    EXPECT_EQ(song.TEMPOMAP.entries()[1].TIME, 2000u);
    EXPECT_EQ(song.TICKS2TIME(1920), 3000u);
}

TEST_F(TempoTest, SetSpeedRewritesOrAdds) {
    CMIDIEVENT *first = tempo(0, 600000);
    // An entry at exactly this tick is rewritten in place, in the map and in the event: 60000000 /
    // 120 = 500000.
    song.SETSPEED(120, 0);
    EXPECT_EQ(first->LONGDATA->DATA, (Bytes{0x07, 0xA1, 0x20}));
    EXPECT_EQ(song.TEMPOMAP.entries()[0].TEMPO, 500000u);
    song.SETSPEED(60, 3072);
    const auto entries = song.TEMPOMAP.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].TICKS, 3072u);
    EXPECT_EQ(entries[1].TEMPO, 1000000u);
    EXPECT_EQ(entries[1].EVENT->TRACK, track);
    EXPECT_EQ(entries[1].EVENT->LONGDATA->DATA, (Bytes{0x0F, 0x42, 0x40}));
    EXPECT_EQ(engine.tempo_changes, 3);  // the first ADDTEMPO, the rewrite and the addition

    song.SETSPEED(0, 100);  // nothing
    EXPECT_EQ(song.TEMPOMAP.size(), 2u);
    song.SETSPEED(3, 6000);  // 20000000 does not fit three bytes: the slowest tempo that does
    EXPECT_EQ(song.TEMPOMAP.entries()[2].TEMPO, 0xFFFFFFu);
}

TEST_F(TempoTest, SetSpeedRewritesOnlyTheTempoBytesOfALongerEvent) {
    const uint8_t bytes[5] = {0x09, 0x27, 0xC0, 0xAA, 0xBB};
    CMIDIEVENT *event = track->ADDLONGEVENT(0, 0x51, bytes, sizeof bytes);
    ASSERT_EQ(song.ADDTEMPO(event), 1);
    song.SETSPEED(120, 0);
    // The two bytes after the tempo are kept.
    EXPECT_EQ(event->LONGDATA->DATA, (Bytes{0x07, 0xA1, 0x20, 0xAA, 0xBB}));
    EXPECT_EQ(song.GETSPEED(0), 120);
    // Data edited shorter after registration takes the three bytes again.
    const uint8_t one = 0x01;
    event->CHANGELONGDATA(&one, 1);
    song.SETSPEED(60, 0);
    EXPECT_EQ(event->LONGDATA->DATA, (Bytes{0x0F, 0x42, 0x40}));
}

TEST_F(TempoTest, ZeroGuards) {
    // A tempo of 0 would be a divisor both for ticks from time and for the speed, so both give 0.
    tempo(0, 0);
    EXPECT_EQ(song.TIME2TICKS(5000), 0u);
    EXPECT_EQ(song.GETSPEED(10), 0);
    song.DIVISION = 0;
    EXPECT_EQ(song.TICKS2TIME(100), 0u);
    EXPECT_EQ(song.TICKS2SEC(100), 0u);
    const uint8_t bytes[3] = {0x07, 0xA1, 0x20};
    EXPECT_EQ(song.ADDTEMPO(track->ADDLONGEVENT(10, 0x51, bytes, 3)), 0);  // has a predecessor
}

TEST_F(TempoTest, ShortTempoEventIsNotRegistered) {
    const uint8_t two[2] = {0x07, 0xA1};
    EXPECT_EQ(song.ADDTEMPO(track->ADDLONGEVENT(0, 0x51, two, 2)), 0);
    EXPECT_TRUE(song.TEMPOMAP.empty());
}

TEST_F(TempoTest, DestroyingATempoEventRemovesItsEntry) {
    tempo(0, 500000);
    CMIDIEVENT *second = tempo(768, 1000000);
    second->DELETE();
    ASSERT_EQ(song.TEMPOMAP.size(), 1u);
    // Four quarters of 500 ms. With the deleted entry still in force from 768 on, this would be
    // 3000.
    EXPECT_EQ(song.TICKS2TIME(1536), 2000u);
    song.SETSPEED(90, 0);  // still writes through a live event
    EXPECT_EQ(song.GETSPEED(0), 90);
}

TEST_F(TempoTest, BarTexts) {
    // The last field counts 96ths of a quarter, 4 ticks each, so 192 reads as 48. The first field
    // moves on after four bars of 1536 ticks.
    const std::pair<uint32_t, const char *> cases[] = {
        {0, "01.01.01.00"}, {192, "01.01.01.48"}, {384, "01.01.02.00"}, {1536, "01.02.01.00"}, {6144, "02.01.01.00"},
    };
    char text[32];
    for (auto [ticks, expected] : cases) {
        song.GETTIMESTRING(ticks, text, sizeof text);
        EXPECT_STREQ(text, expected) << ticks;
        EXPECT_EQ(song.GETTIMEFROMSTRING(text), ticks) << expected;
    }
    song.GETTIMESTRING(194, text, sizeof text);
    EXPECT_EQ(song.GETTIMEFROMSTRING(text), 192u);  // rounded down to division / 96
}

TEST_F(TempoTest, MinuteTextsAndParsing) {
    song.TIMEFORMAT = 0;
    char text[16];
    song.GETTIMESTRING(61234, text, sizeof text);
    EXPECT_STREQ(text, "01.01.23");
    // The value is in milliseconds and the last field in hundredths of a second, so the 4 ms of
    // 61234 are lost.
    EXPECT_EQ(song.GETTIMEFROMSTRING("1:01.23"), 61230u);
    EXPECT_EQ(song.GETTIMEFROMSTRING("  2"), 120000u);  // missing numbers count as 0
    song.TIMEFORMAT = 7;
    std::strcpy(text, "old");
    song.GETTIMESTRING(5, text, sizeof text);
    // An unknown format empties the buffer instead of leaving the old text in it.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(song.GETTIMEFROMSTRING("1.2.3.4"), 0u);
}

TEST_F(TempoTest, TextsAreBoundedAndDefinedForZeroDivisors) {
    char text[6];
    song.GETTIMESTRING(6144, text, sizeof text);
    EXPECT_STREQ(text, "02.01");
    char full[32];
    song.BEATSPERBAR = 0;
    song.GETTIMESTRING(768, full, sizeof full);
    // Without a bar length the beats do not carry over: 768 ticks are two beats, shown as beat 3
    // of the first bar.
    EXPECT_STREQ(full, "01.01.03.00");
    song.DIVISION = 0;
    song.GETTIMESTRING(768, full, sizeof full);
    // With no ticks per quarter there is no position to work out, so the text is that of tick 0,
    // and parsing gives 0 as well.
    EXPECT_STREQ(full, "01.01.01.00");
    EXPECT_EQ(song.GETTIMEFROMSTRING("02.01.01.00"), 0u);
}

}  // namespace

/*
 * Checks how a track's properties, such as name, volume, bank and device, are kept as events in
 * its own list, and how the notes of a time range are listed. Setters run on real songs and
 * tracks; the results are read back as events, as fields, or as calls recorded by a substitute
 * playback engine whose state the tests set by hand to mimic play. The listing tests use no such
 * engine: SETNOTESFILTER sets the range first, then LISTNOTES hands out one note per call until it
 * returns null.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/devices/midi_capture.h"
#include "tests/midi/fixtures.h"

using namespace hl::midi::test;
namespace capture = hl::devices::midi_capture;

namespace {

// Member order matters: track is made from song, so song must come first, and engine is declared
// before both so that it is destroyed last. The constructor body runs after the members are built,
// so the two outputs, devices 0 and 1, are configured once the track exists.
struct PropertyTest : ::testing::Test {
    PropertyTest() {
        capture::Config config;
        config.outputs = {capture::Device{"Synth Zero", false, false}, capture::Device{"Synth A", false, false}};
        capture::configure(config);
    }
    RecordingEngine engine;
    CMIDIFILE song;
    CMIDITRACK *track = song.INSERTNEWTRACK();
};

TEST_F(PropertyTest, TextAndNameEventsAreMadeOnceThenRewritten) {
    track->SETTRACKNAME("Lead");
    CMIDIEVENT *name = track->NAMEEVENT;
    ASSERT_NE(name, nullptr);
    track->SETTRACKNAME("Bass");
    EXPECT_EQ(track->NAMEEVENT, name);
    // The listing gives the tick, then the bytes in hex: 42 61 73 73 is "Bass". One entry shows
    // that the second name replaced the first inside the same event.
    EXPECT_EQ(listing(*track), (std::vector<std::string>{"0:FF0342617373"}));
    track->SETTEXT("t");
    EXPECT_EQ(track->TEXT, "t");
    EXPECT_EQ(track->EVENTCOUNT(), 2u);
}

TEST_F(PropertyTest, ProgramAndVolumeEventsUseChannelZeroWithoutOneChannel) {
    // Neither value names a single channel, so the new events fall back to channel 0 while CHANNEL
    // itself stays as it was.
    for (int16_t channel : {-1, -2}) {
        CMIDITRACK *t = song.INSERTNEWTRACK();
        t->CHANNEL = channel;
        t->SETDEVPROGRAM(12);
        t->SETVOLUME(100, 0);
        t->SELECTBANK("B", 1);
        EXPECT_EQ(t->GETDEVPROGRAM(), 12);
        EXPECT_EQ(t->PROGRAMEVENT->STATUS(), 0xC0);
        EXPECT_EQ(t->VOLUMEEVENT->STATUS(), 0xB0);
        EXPECT_EQ(t->GETFIRSTEVENT()->GETNEXT()->STATUS(), 0xB0);  // the bank select, after the bank info
        EXPECT_EQ(t->CHANNEL, channel);
    }
    track->CHANNEL = 5;
    track->SETDEVPROGRAM(1);
    EXPECT_EQ(track->PROGRAMEVENT->STATUS(), 0xC5);
    track->SETDEVPROGRAM(2);
    EXPECT_EQ(track->EVENTCOUNT(), 1u);
}

TEST_F(PropertyTest, VolumeAtTickZeroAndAtTheSongPosition) {
    track->SETVOLUME(100, 0);
    ASSERT_NE(track->VOLUMEEVENT, nullptr);
    EXPECT_EQ(track->GETVOLUME(), 100);
    engine.pointer = 1200;  // 768 ticks at the default tempo
    track->SETVOLUME(90, 1);
    EXPECT_EQ(listing(*track), (std::vector<std::string>{"0:B00764", "768:B0075A"}));
    EXPECT_EQ(track->GETVOLUME(), 100);  // nothing plays: the tick-0 event counts
    // A nonzero OUTPUT is what makes the track count as playing. GETVOLUME then answers with the
    // event in force at the song position, 90 at tick 768, and SETVOLUME also sends its message to
    // that output at once.
    track->OUTPUT = 3;
    EXPECT_EQ(track->GETVOLUME(), 90);
    track->SETVOLUME(70, 0);
    EXPECT_EQ(engine.sent.back(), (std::pair<uint16_t, uint32_t>{3, 0x4607B0}));
    EXPECT_GT(engine.invalidations, 0);
}

TEST_F(PropertyTest, SoloAndMute) {
    CMIDITRACK *second = song.INSERTNEWTRACK();
    CMIDITRACK *third = song.INSERTNEWTRACK();
    third->SETMUTE(1);
    second->SETMUTE(1);
    // Solo clears the track's own mute and silences the others. The third track's mute is kept
    // underneath, so it stays silent when solo ends while the first is heard again.
    second->SETSOLO(1);
    EXPECT_EQ(track->AUDIBLE, 0);
    EXPECT_EQ(third->AUDIBLE, 0);
    EXPECT_EQ(second->AUDIBLE, 1);
    EXPECT_EQ(second->MUTE, 0);
    second->SETSOLO(0);
    EXPECT_EQ(track->AUDIBLE, 1);
    EXPECT_EQ(second->AUDIBLE, 1);
    EXPECT_EQ(third->AUDIBLE, 0);
    EXPECT_EQ(engine.notes_off, 0);
    engine.is_playing = true;
    track->SETMUTE(1);
    track->SETMUTE(0);
    // Muting during play silences the sounding notes once; unmuting adds no second call.
    EXPECT_EQ(engine.notes_off, 1);
}

TEST_F(PropertyTest, SelectBankRewritesTheBankSelectAndTheBankInfo) {
    track->ADDSHORTEVENT(0, 0xC0, 0, 1, 0, 1);
    CMIDIEVENT *bank = track->ADDSHORTEVENT(0, 0xB0, 0, 0, 2, 2);
    track->SETDEVICE(1, 0);
    EXPECT_EQ(track->SELECTBANK("Orchestra", 5), 1);
    EXPECT_EQ(bank->MESSAGE[2], 5);
    char name[128];
    uint16_t number = 0;
    ASSERT_EQ(track->GETSELECTEDBANK(name, &number), 1);
    EXPECT_STREQ(name, "Orchestra");
    EXPECT_EQ(number, 5);
    const Bytes &info = track->BANKINFOEVENT->LONGDATA->DATA;
    EXPECT_EQ(std::string(info.begin(), info.end()), "Synth A,Orchestra,5");
    EXPECT_EQ(track->DEVICE, 1);

    CMIDITRACK *empty = song.INSERTNEWTRACK();
    EXPECT_EQ(empty->GETSELECTEDBANK(nullptr, nullptr), 0);
    const std::string huge(400, 'b');
    // An overlong bank name is cut before it is stored, so the event stays below 170 bytes even
    // with a five-digit number.
    empty->SELECTBANK(huge.c_str(), 65535);
    EXPECT_LT(empty->BANKINFOEVENT->LONGDATA->LENGTH(), 170u);
}

TEST_F(PropertyTest, ReadingBankInfoFindsTheDeviceByName) {
    struct Case {
        const char *text;
        int16_t device;
        const char *bank;
        uint16_t number;
    };
    // An unknown device leaves -1 but the bank is still read, a space before the number is
    // skipped, and missing parts become an empty name and 0.
    const Case cases[] = {
        {"Synth A,Piano Bank,12", 1, "Piano Bank", 12},
        {"Unknown,Piano Bank, 12", -1, "Piano Bank", 12},
        {"Synth Zero", 0, "", 0},
        {"Synth A,Strings", 1, "Strings", 0},
    };
    for (const Case &c : cases) {
        CMIDITRACK *t = song.INSERTNEWTRACK();
        CMIDIEVENT *e = t->ADDLONGEVENT(0, 13, reinterpret_cast<const uint8_t *>(c.text),
                                        static_cast<uint16_t>(std::strlen(c.text)));
        EXPECT_EQ(t->BANKINFOEVENT, e);
        EXPECT_EQ(t->DEVICE, c.device) << c.text;
        EXPECT_EQ(t->BANKNAME, c.bank) << c.text;
        EXPECT_EQ(t->BANKNUMBER, c.number) << c.text;
    }
    // This text is 130 characters long. It names a known device, so DEVICE staying at -1 shows
    // that the text was not parsed.
    const std::string long_text = "Synth A,x," + std::string(120, '1');
    CMIDITRACK *t = song.INSERTNEWTRACK();
    t->ADDLONGEVENT(0, 13, reinterpret_cast<const uint8_t *>(long_text.data()),
                    static_cast<uint16_t>(long_text.size()));
    EXPECT_EQ(t->DEVICE, -1);  // linked, not read
    EXPECT_NE(t->BANKINFOEVENT, nullptr);
}

TEST_F(PropertyTest, SetOutDeviceReachesMapperTracksOrAll) {
    CMIDITRACK *fixed = song.INSERTNEWTRACK();
    fixed->DEVICE = 0;
    song.SETOUTDEVICE(1, 0);
    EXPECT_EQ(song.OUTDEVICE, 1);
    EXPECT_EQ(track->DEVICE, 1);
    EXPECT_EQ(fixed->DEVICE, 0);
    EXPECT_NE(track->BANKINFOEVENT, nullptr);
    engine.output = 7;
    song.SETOUTDEVICE(0, 1);
    EXPECT_EQ(fixed->DEVICE, 0);
    // DEVICE was already 0, so the new OUTPUT is the evidence that the call reached this track as
    // well.
    EXPECT_EQ(fixed->OUTPUT, 7);
    EXPECT_EQ(track->DEVICE, 0);
    EXPECT_EQ(track->GETDEVICE(), 0);
    // A member the library exports, not one each caller compiles in.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "_ZNK10CMIDITRACK9GETDEVICEEv"), nullptr);
}

struct ListingTest : ::testing::Test {
    CMIDIFILE song;
    CMIDITRACK *track = song.INSERTNEWTRACK();
    void note(uint32_t on, uint32_t off, uint8_t key = 60) {
        track->ADDSHORTEVENT(on, 0x90, 0, key, 100, 2);
        track->ADDSHORTEVENT(off, 0x80, 0, key, 0, 2);
    }
    std::vector<uint32_t> listed(uint32_t start, uint32_t end) {
        std::vector<uint32_t> out;
        if (!track->SETNOTESFILTER(start, end)) return out;
        while (CMIDIEVENT *e = track->LISTNOTES()) out.push_back(e->TICKS);
        return out;
    }
};

TEST_F(ListingTest, NotesOverlappingTheRange) {
    note(0, 1000, 40);   // sounds into the range
    note(100, 500, 41);  // ends exactly at start: not listed
    note(600, 700, 42);
    note(900, 950, 43);  // starts exactly at end
    note(1000, 1100, 44);
    track->ADDSHORTEVENT(2000, 0xB0, 0, 1, 1, 2);
    // The end of the range is inclusive, so the note starting at 900 is listed, while the one
    // starting at 1000 is not.
    EXPECT_EQ(listed(500, 900), (std::vector<uint32_t>{0, 600, 900}));
    EXPECT_EQ(track->LISTNOTES(), nullptr);
    EXPECT_EQ(listed(1200, 1900), (std::vector<uint32_t>{}));
    EXPECT_EQ(track->SETNOTESFILTER(1200, 1900), 0);
    EXPECT_EQ(track->LISTNOTES(), nullptr);
    CMIDIFILE empty_song;
    EXPECT_EQ(empty_song.INSERTNEWTRACK()->SETNOTESFILTER(0, 10), 0);
}

TEST_F(ListingTest, BackwardWalkStopsAtTheHundredAndFirstEarlierNote) {
    for (uint32_t earlier : {100u, 101u}) {
        track = song.INSERTNEWTRACK();
        note(0, 100000, 30);  // still sounding at the range
        for (uint32_t i = 0; i < earlier; ++i) note(10 + i * 10, 15 + i * 10, 50);
        note(5000, 5100, 70);
        // The walk goes back from the range. With 100 short notes, the long one is the 101st it
        // meets and is still found; with 101, the last short note takes that place and the walk
        // ends before tick 0.
        const std::vector<uint32_t> expected =
            earlier == 100 ? std::vector<uint32_t>{0, 5000} : std::vector<uint32_t>{5000};
        EXPECT_EQ(listed(5000, 5000), expected) << earlier;
    }
}

TEST_F(ListingTest, RemovingTheCursorEventKeepsTheListingGoing) {
    note(0, 10, 40);
    note(20, 30, 41);
    note(40, 50, 42);
    ASSERT_EQ(track->SETNOTESFILTER(0, 100), 1);
    EXPECT_EQ(track->LISTNOTES()->TICKS, 0u);
    CMIDIEVENT *cursor = track->LISTCURSOR;
    // Deleting the event the listing stands on must move LISTCURSOR along, or the next LISTNOTES
    // would continue from an event no longer in the list.
    cursor->DELETE();
    EXPECT_EQ(track->LISTNOTES()->TICKS, 20u);
}

}  // namespace

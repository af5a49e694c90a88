#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/midi/fixtures.h"
#include <gmock/gmock.h>

#include "tests/support/save_targets.h"
#include "tests/support/scratch_dir.h"

using namespace hl::midi::test;
namespace fs = std::filesystem;

namespace {

using hl::testing::read_file;
using hl::testing::write_file;

// The static directory is made on the first call and lives until the process ends, so a path
// handed out earlier stays valid.
fs::path scratch(const std::string &name) {
    static const hl::testing::ScratchDir dir("hl-smf");
    return dir.path() / name;
}

// Four events 16 ticks apart: note-on 60, then note-on 64 and note 60 at velocity 0 under running
// status, then a note-off for 64 with its own status byte. They fall on ticks 0, 16, 32 and 48,
// and the closing FF 2F 00 ends the track.
const Bytes NOTE_TRACK =
    track({0x00, 0x90, 60, 100, 0x10, 64, 100, 0x10, 60, 0, 0x10, 0x80, 64, 0, 0x00, 0xFF, 0x2F, 0x00});

TEST(SmfRead, RunningStatusAndVelocityZeroNoteOff) {
    CMIDIFILE song;
    ASSERT_TRUE(load(song, join({header(1, 1, 96), NOTE_TRACK})));
    EXPECT_EQ(song.FORMAT, 1);
    EXPECT_EQ(song.DIVISION, 96);
    const CMIDITRACK *t = song.GETTRACK(0);
    // Listings read tick, colon, message in hex. The note ended by velocity 0 keeps its 0x90
    // status in memory; it is not turned into 0x80.
    EXPECT_EQ(listing(*t), (std::vector<std::string>{"0:903C64", "16:904064", "32:903C00", "48:804000"}));
    EXPECT_EQ(t->CHANNEL, 0);
    const CMIDIEVENT *first = t->GETFIRSTEVENT();
    // Pairing goes by pitch, not by position: the first note-on skips the one for 64 and finds the
    // third event.
    EXPECT_EQ(first->NOTEOFF, first->GETNEXT()->GETNEXT());
    EXPECT_EQ(first->GETNEXT()->NOTEOFF, t->GETLASTEVENT());
}

TEST(SmfRead, TracksInFileOrderWhateverTheHeaderCount) {
    CMIDIFILE song;
    const Bytes named = track(join({{0x00, 0xFF, 0x03, 0x02, 'B', '2'}, END_OF_TRACK}));
    ASSERT_TRUE(load(song, join({header(1, 7, 96), NOTE_TRACK, named, track(END_OF_TRACK)})));
    // The header promises seven tracks, but the count comes from the chunks actually read.
    EXPECT_EQ(song.TRACKCOUNT, 3);
    EXPECT_EQ(song.GETTRACK(1)->NAME, "B2");
    EXPECT_EQ(song.GETTRACK(2)->EVENTCOUNT(), 0u);
    // No channel message was read, so the channel stays at -1. The end-of-track mark is not stored
    // as an event either, hence the zero count above.
    EXPECT_EQ(song.GETTRACK(2)->CHANNEL, -1);
}

// Both system-exclusive forms, F0 and F7, have to be skipped by their length so that the next
// delta time is read from the right byte. Their own delta times are 0 here, so the later ticks do
// not show whether a dropped event's time counts.
TEST(SmfRead, SystemExclusiveIsDroppedAndMetaEventsKept) {
    CMIDIFILE song;
    const Bytes body = join({{0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7},
                             {0x00, 0xF7, 0x01, 0x42},
                             {0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c'},
                             {0x00, 0xB0, 0x07, 0x50},
                             {0x05, 0xFF, 0x7F, 0x02, 0x11, 0x22},
                             END_OF_TRACK});
    ASSERT_TRUE(load(song, join({header(0, 1, 96), track(body)})));
    const CMIDITRACK *t = song.GETTRACK(0);
    EXPECT_EQ(listing(*t), (std::vector<std::string>{"0:FF01616263", "0:B00750", "5:FF7F1122"}));
    EXPECT_EQ(t->TEXT, "abc");
    EXPECT_EQ(t->TEXTEVENT, t->GETFIRSTEVENT());
    EXPECT_EQ(t->VOLUMEEVENT, t->GETFIRSTEVENT()->GETNEXT());
}

// A length of 0 leaves no payload to read. The event is still stored and linked to the track,
// while the fields taken from its data become an empty string or -1.
TEST(SmfRead, EmptyTextAndBankInfoEventsLoad) {
    CMIDIFILE song;
    ASSERT_TRUE(load(song, join({header(0, 1, 96),
                                 track({0x00, 0xFF, 0x0D, 0x00, 0x00, 0xFF, 0x03, 0x00, 0x00, 0xFF, 0x2F, 0x00})})));
    const CMIDITRACK &t = *song.GETTRACK(0);
    EXPECT_NE(t.BANKINFOEVENT, nullptr);
    EXPECT_EQ(t.BANKNAME, "");
    EXPECT_EQ(t.DEVICE, -1);
    EXPECT_EQ(t.NAME, "");
}

TEST(SmfRead, HeaderOfLengthEightAndEmptyTrackChunk) {
    CMIDIFILE song;
    // The two header bytes beyond the usual six must be skipped, or the first track id would be
    // looked for too early. A chunk of length 0 still counts as a track.
    ASSERT_TRUE(load(song, join({header(1, 2, 120, 8), track({}), NOTE_TRACK})));
    ASSERT_EQ(song.TRACKCOUNT, 2);
    EXPECT_EQ(song.DIVISION, 120);
    EXPECT_EQ(song.GETTRACK(0)->EVENTCOUNT(), 0u);
    EXPECT_EQ(song.GETTRACK(1)->EVENTCOUNT(), 4u);
}

TEST(SmfRead, TempoAndTimeSignatureFromAnyTrack) {
    CMIDIFILE song;
    // The time signature stores its denominator as a power of two, so 06 03 means 6/8. The delta
    // 83 00 is 3 * 128 = 384 ticks, and 07 A1 20 is 500000 microseconds a quarter.
    const Bytes second = track(join({{0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x0C, 0x08},
                                     {0x83, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
                                     END_OF_TRACK}));
    ASSERT_TRUE(load(song, join({header(1, 2, 384), NOTE_TRACK, second})));
    EXPECT_EQ(song.BEATSPERBAR, 6);
    EXPECT_EQ(song.DENOMINATOR, 8);
    EXPECT_EQ(song.CLOCKSPERCLICK, 12);
    const auto entries = song.TEMPOMAP.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].TICKS, 384u);
    // One quarter of 384 ticks passes at the default tempo of 600 ms before the event takes
    // effect, so its entry starts at 600 ms.
    EXPECT_EQ(entries[0].TIME, 600u);
    EXPECT_EQ(song.GETSPEED(384), 120);
}

TEST(SmfRead, ShortTempoAndTimeSignatureAreStoredNotApplied) {
    CMIDIFILE song;
    // One tempo byte instead of three and two time signature bytes instead of four: neither is
    // enough to work with, so the tempo map stays empty and the default of 4 beats remains.
    const Bytes body = join({{0x00, 0xFF, 0x51, 0x01, 0x07}, {0x00, 0xFF, 0x58, 0x02, 0x02, 0x02}, END_OF_TRACK});
    ASSERT_TRUE(load(song, join({header(0, 1, 96), track(body)})));
    EXPECT_EQ(song.GETTRACK(0)->EVENTCOUNT(), 2u);
    EXPECT_TRUE(song.TEMPOMAP.empty());
    EXPECT_EQ(song.BEATSPERBAR, 4);
}

// Walks the tracks until GETTRACK returns null and checks that TRACKCOUNT agrees, which also
// covers songs left behind by a failed load.
int tracks_in(const CMIDIFILE &song) {
    int n = 0;
    while (song.GETTRACK(static_cast<uint16_t>(n))) ++n;
    EXPECT_EQ(song.TRACKCOUNT, n);
    return n;
}

TEST(SmfRead, BadInput) {
    const Bytes good = join({header(1, 1, 96), NOTE_TRACK});
    const Bytes junk = {'J', 'U', 'N', 'K', 0, 0, 0, 0};
    struct Case {
        const char *what;
        Bytes bytes;
        int16_t result;
        // Tracks still in the song afterwards, whatever the result. A failed load drops the track
        // it was reading but keeps those finished before it, as the unknown chunk case shows with
        // result 0 and one track.
        int tracks;
    };
    // Where the data stops decides the outcome: after a complete header or a complete track id the
    // load succeeds without tracks, inside an id or an event it fails. Cutting six bytes from the
    // good file ends it right after the 0x80 status. The meta length 8F FF FF 7F claims 33554431
    // bytes where one is present.
    const Case cases[] = {
        {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 0, 0},
        {"empty", {}, 0, 0},
        {"truncated header", Bytes(good.begin(), good.begin() + 10), 0, 0},
        {"header only", header(1, 1, 96), 1, 0},
        {"ends right after a track id", join({header(1, 1, 96), {'M', 'T', 'r', 'k'}}), 1, 0},
        {"ends inside a track id", join({header(1, 1, 96), {'M', 'T'}}), 0, 0},
        {"truncated inside an event", Bytes(good.begin(), good.end() - 6), 0, 0},
        {"chunk length past the end", join({header(1, 1, 96), {'M', 'T', 'r', 'k', 0, 0, 0, 50, 0x00, 0x90, 60, 100}}),
         0, 0},
        {"data byte without running status",
         join({header(1, 1, 96), track({0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00})}), 0, 0},
        {"unsupported status", join({header(1, 1, 96), track({0x00, 0xF2, 0x00, 0x00})}), 0, 0},
        {"data byte after a meta status, no channel status before",
         join({header(1, 1, 96), track({0x00, 0xFF, 0x01, 0x00, 0x00, 0x10})}), 0, 0},
        {"RMID without a data chunk",
         {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T', 0, 0, 0, 0},
         0,
         0},
        {"RMID whose data is no MIDI file",
         {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a', 0, 0, 0, 0},
         0,
         0},
        {"endless variable-length number", join({header(1, 1, 96), {'M', 'T', 'r', 'k', 0, 0, 0, 9}, Bytes(64, 0xFF)}),
         0, 0},
        {"meta length past the end",
         join({header(1, 1, 96), {'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}}), 0,
         0},
        {"unknown chunk between tracks", join({header(1, 3, 96), NOTE_TRACK, junk, NOTE_TRACK}), 0, 1},
        {"header shorter than six: its skip eats the file", join({header(1, 1, 96, 4), NOTE_TRACK}), 1, 0},
    };
    for (const Case &c : cases) {
        // A fresh song for each case keeps tracks of an earlier case out of the count.
        CMIDIFILE song;
        EXPECT_EQ(song.LOADFILE(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 1), c.result) << c.what;
        EXPECT_EQ(tracks_in(song), c.tracks) << c.what;
    }
}

TEST(SmfRead, EventRunningPastItsChunkReadsOnIntoTheNextBytes) {
    // The first chunk claims 2 bytes but its note-on takes 4: reading carries on
    // through the following chunk's bytes as events until the data ends.
    CMIDIFILE song;
    // Read as an event, the "M" of the next chunk is a delta time of 77 ticks and "T" and "r" are
    // the two data bytes of another note-on under running status.
    const Bytes bytes = join({header(1, 1, 96), {'M', 'T', 'r', 'k', 0, 0, 0, 2, 0x00, 0x90, 60, 100}, NOTE_TRACK});
    EXPECT_EQ(song.LOADFILE(bytes.data(), static_cast<uint32_t>(bytes.size()), 1), 0);
    EXPECT_EQ(tracks_in(song), 0);
}

// The callback is a plain function without a context argument, so what it sees has to go into a
// global.
std::vector<uint16_t> progress_seen;
void record_progress(uint16_t percent) { progress_seen.push_back(percent); }

TEST(SmfRead, ProgressRisesOnceEachToHundredThenZero) {
    progress_seen.clear();
    SETSAVELOADCALLBACK(record_progress);
    CMIDIFILE song;
    Bytes body;
    // The mask keeps the data byte below 0x80; anything higher would be read as a status byte. At
    // four bytes an event, the 1200 bytes leave room for many separate percentages.
    for (int i = 0; i < 300; ++i) body.insert(body.end(), {0x01, 0xB0, 0x0A, static_cast<uint8_t>(i & 0x7F)});
    body.insert(body.end(), END_OF_TRACK.begin(), END_OF_TRACK.end());
    EXPECT_TRUE(load(song, join({header(0, 1, 96), track(body)})));
    // Removed before the first ASSERT, since a failing one returns at once and would leave the
    // callback installed for later tests.
    SETSAVELOADCALLBACK(nullptr);
    ASSERT_GE(progress_seen.size(), 3u);
    EXPECT_EQ(progress_seen.back(), 0);
    // The closing 0 is taken off so that the rest can be checked as one strictly rising run, in
    // which a percentage reported twice would also fail.
    progress_seen.pop_back();
    EXPECT_EQ(progress_seen.back(), 100);
    for (std::size_t i = 1; i < progress_seen.size(); ++i) EXPECT_LT(progress_seen[i - 1], progress_seen[i]);
}

TEST(SmfRead, FileAndMemoryImageGiveTheSameSong) {
    const Bytes bytes = join({header(1, 2, 96), NOTE_TRACK, NOTE_TRACK});
    const fs::path path = scratch("same.mid");
    write_file(path, bytes);
    CMIDIFILE from_file, from_memory;
    EXPECT_EQ(from_file.LOADFILE(path.c_str(), 0, 0), 1);
    EXPECT_EQ(from_file.FILENAME, path.string());
    EXPECT_TRUE(load(from_memory, bytes));
    EXPECT_EQ(listing(from_file), listing(from_memory));
    CMIDIFILE missing;
    EXPECT_EQ(missing.LOADFILE(scratch("absent.mid").c_str(), 0, 0), 0);
}

// Files made with python3-mido: one song as mido writes it, with the channel
// status running on after meta and system-exclusive events, and in an "RMID" wrapper.
TEST(SmfRead, SequencerLayoutsLoadAsThePlainFileDoes) {
    const fs::path dir(HL_MIDO_FILES_DIR);
    CMIDIFILE plain;
    ASSERT_EQ(plain.LOADFILE((dir / "plain.mid").c_str(), 0, 0), 1);
    const auto expected = listing(plain);
    // Guards the comparisons below: without a track in the plain file, two empty listings would
    // count as equal.
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(plain.GETTRACK(0)->CHANNEL, 2);

    CMIDIFILE running;
    ASSERT_EQ(running.LOADFILE((dir / "running_after_meta.mid").c_str(), 0, 0), 1);
    EXPECT_EQ(listing(running), expected);

    const fs::path wrapped = dir / "wrapped.rmi";
    CMIDIFILE from_file, from_memory;
    ASSERT_EQ(from_file.LOADFILE(wrapped.c_str(), 0, 0), 1);
    EXPECT_EQ(listing(from_file), expected);
    // The same wrapped bytes go in as a memory image, so the wrapper has to be recognized on both
    // ways in.
    const Bytes image = read_file(wrapped);
    ASSERT_EQ(from_memory.LOADFILE(image.data(), static_cast<uint32_t>(image.size()), 1), 1);
    EXPECT_EQ(listing(from_memory), expected);
}

TEST(SmfWrite, ChunkLayoutEveryStatusAndEndOfTrack) {
    CMIDIFILE song;
    ASSERT_TRUE(load(song, join({header(0, 1, 96), NOTE_TRACK, track(END_OF_TRACK)})));
    const fs::path path = scratch("layout.mid");
    ASSERT_EQ(song.SAVEFILE(path.c_str()), 1);
    // The saved header says two tracks although the loaded one said one. Running status is written
    // out in full, which makes the first chunk 20 bytes long instead of 18, and each track gets an
    // end mark that was not in its event list.
    const Bytes expected = join({header(0, 2, 96), track({0x00, 0x90, 60,   100,  0x10, 0x90, 64,   100,  0x10, 0x90,
                                                          60,   0,    0x10, 0x80, 64,   0,    0x00, 0xFF, 0x2F, 0x00}),
                                 track(END_OF_TRACK)});
    EXPECT_EQ(read_file(path), expected);
}

// Whatever count of data bytes an event was added with, it is saved with its kind's own:
// the missing ones as 0, none beyond them, and each below 0x80. mido reads the file back.
TEST(SmfWrite, ShortEventsKeepTheirKindsDataBytes) {
    CMIDIFILE song;
    CMIDITRACK *track = song.INSERTNEWTRACK();
    track->ADDSHORTEVENT(0, 0x90, 0, 60, 100, 1);  // a note-on stored with one data byte
    track->ADDSHORTEVENT(10, 0xC0, 0, 5, 7, 2);    // a program change stored with two
    track->ADDSHORTEVENT(20, 0xB0, 0, 200, 1, 2);  // a data byte of 200
    const fs::path path = scratch("data_bytes.mid");
    ASSERT_EQ(song.SAVEFILE(path.c_str()), 1);
    const Bytes written = read_file(path);
    const Bytes events{0x00, 0x90, 60, 0, 0x0A, 0xC0, 5, 0x0A, 0xB0, 72, 1};
    EXPECT_NE(std::search(written.begin(), written.end(), events.begin(), events.end()), written.end());
    const std::string listing = scratch("listing.txt").string();
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import mido, sys\n"
                           "print(*mido.MidiFile(sys.argv[1]).tracks[0], sep='\\n')\" '" +
                           path.string() + "' >'" + listing + "'")
                              .c_str()),
              0);
    std::ifstream in(listing);
    const std::string read_back{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(read_back.find("note_on channel=0 note=60 velocity=0 time=0"), std::string::npos) << read_back;
    EXPECT_NE(read_back.find("program_change channel=0 program=5 time=10"), std::string::npos) << read_back;
}

TEST(SmfWrite, MetaEventsAtTickZeroReverseEachRoundAndComeBack) {
    const Bytes body =
        join({{0x00, 0xFF, 0x03, 0x01, 'N'}, {0x00, 0xFF, 0x01, 0x01, 'T'}, {0x00, 0xC0, 0x05}, END_OF_TRACK});
    const Bytes original = join({header(1, 1, 96), track(body)});
    CMIDIFILE once;
    ASSERT_TRUE(load(once, original));
    // Long events at tick 0 are put in front of what is there, so N, T loads as T, N. The program
    // change is a short event and stays behind them.
    EXPECT_EQ(listing(*once.GETTRACK(0)), (std::vector<std::string>{"0:FF0154", "0:FF034E", "0:C005"}));
    const fs::path path = scratch("reversed.mid");
    ASSERT_EQ(once.SAVEFILE(path.c_str()), 1);
    CMIDIFILE twice;
    ASSERT_EQ(twice.LOADFILE(path.c_str(), 0, 0), 1);
    ASSERT_EQ(twice.SAVEFILE(path.c_str()), 1);
    // The second load reverses the pair again. Equal bytes are possible because the original
    // already has a status byte on each event and a track count of one.
    EXPECT_EQ(read_file(path), original);
}

TEST(SmfWrite, FailedSaveLeavesWhatWasThereAndNoTemporaryFile) {
    CMIDIFILE song;
    ASSERT_TRUE(load(song, join({header(0, 1, 96), NOTE_TRACK})));
    EXPECT_EQ(song.SAVEFILE(scratch("no_such_dir/x.mid").c_str()), 0);
    // A directory in the way: everything is written, the final rename fails.
    const fs::path blocked = scratch("blocked.mid");
    fs::create_directories(blocked);
    // A file inside makes the directory non-empty and shows afterwards whether the failed save
    // touched it.
    std::ofstream(blocked / "inside") << "previous";
    EXPECT_EQ(song.SAVEFILE(blocked.c_str()), 0);
    std::ifstream in(blocked / "inside");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
    // The trailing dot in the search matches a name made from the target plus a suffix, but not
    // the directory "blocked.mid" itself.
    for (const auto &entry : fs::directory_iterator(blocked.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("blocked.mid."), std::string::npos) << entry.path();
    // A save over an existing file replaces it whole.
    const fs::path path = scratch("replaced.mid");
    std::ofstream(path) << "previous";
    ASSERT_EQ(song.SAVEFILE(path.c_str()), 1);
    CMIDIFILE again;
    EXPECT_EQ(again.LOADFILE(path.c_str(), 0, 0), 1);
}

TEST(SmfWrite, SaveTreatsTargetsAsTheUserNamedThem) {
    CMIDIFILE song;
    ASSERT_TRUE(load(song, join({header(0, 1, 96), NOTE_TRACK})));
    const fs::path dir = scratch("targets");
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The helper does the saving through this callback, which reports success as true, and returns
    // what went wrong. The matcher prints the list if it is not empty.
    const auto faults = hl::testing::save_target_faults(
        dir, [&song](const std::string &target, bool) { return song.SAVEFILE(target.c_str()) == 1; });
    EXPECT_THAT(faults, ::testing::IsEmpty());
}

TEST(SmfRoundTrip, FilesWrittenByAnotherToolSurviveLoadSaveLoad) {
    for (const char *name : {"three_tracks.mid", "chords.mid"}) {
        const fs::path source = fs::path(HL_MIDO_FILES_DIR) / name;
        CMIDIFILE first;
        ASSERT_EQ(first.LOADFILE(source.c_str(), 0, 0), 1) << name;
        // A song without length would make the comparisons after the second load meaningless.
        ASSERT_GT(first.GETSONGLENGTH(), 0u);
        const fs::path saved = scratch(std::string("resaved_") + name);
        ASSERT_EQ(first.SAVEFILE(saved.c_str()), 1);
        CMIDIFILE second;
        ASSERT_EQ(second.LOADFILE(saved.c_str(), 0, 0), 1);
        EXPECT_EQ(second.TRACKCOUNT, first.TRACKCOUNT);
        EXPECT_EQ(second.FORMAT, first.FORMAT);
        EXPECT_EQ(second.DIVISION, first.DIVISION);
        // Meta events at tick 0 reverse on each load; everything else keeps its order.
        auto strip_order = [](std::vector<std::vector<std::string>> tracks) {
            // Sorts just the leading run of entries that start with "0:FF", in both songs alike.
            // The rfind at position 0 is a test for that prefix, and the first entry without it
            // ends the run.
            for (auto &t : tracks) {
                auto metas_end =
                    std::find_if(t.begin(), t.end(), [](const std::string &e) { return e.rfind("0:FF", 0) != 0; });
                std::sort(t.begin(), metas_end);
            }
            return tracks;
        };
        EXPECT_EQ(strip_order(listing(second)), strip_order(listing(first))) << name;
        EXPECT_EQ(second.TEMPOMAP.size(), first.TEMPOMAP.size());
    }
    CMIDIFILE three;
    ASSERT_EQ(three.LOADFILE((fs::path(HL_MIDO_FILES_DIR) / "three_tracks.mid").c_str(), 0, 0), 1);
    EXPECT_EQ(three.TRACKCOUNT, 3);
    EXPECT_EQ(three.BEATSPERBAR, 3);
    EXPECT_EQ(three.GETTRACK(1)->NAME, "Melody");
    EXPECT_EQ(three.GETTRACK(1)->CHANNEL, 1);
    EXPECT_EQ(three.GETTRACK(1)->GETDEVPROGRAM(), 40);
    EXPECT_EQ(three.GETTRACK(1)->GETVOLUME(), 90);
    // Channels count from 0, so 9 is the tenth channel, the percussion channel of General MIDI.
    EXPECT_EQ(three.GETTRACK(2)->CHANNEL, 9);
    EXPECT_EQ(three.TEMPOMAP.size(), 2u);
    EXPECT_EQ(three.TICKS2TIME(1920), 2000u);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>

#include "tests/midi/fixtures.h"

using namespace hl::midi::test;

namespace {

// The engine is declared before the song so that it is installed before any event exists and
// outlives the song's destruction.
struct EditTest : ::testing::Test {
    RecordingEngine engine;
    CMIDIFILE song;
    CMIDITRACK *track = song.INSERTNEWTRACK();

    // Returns the note-on. Adding the note-off after it sets the pair's NOTEOFF link, which the
    // tests then read.
    CMIDIEVENT *note(uint32_t on, uint32_t off, uint8_t key = 60) {
        CMIDIEVENT *event = track->ADDSHORTEVENT(on, 0x90, 0, key, 100, 2);
        track->ADDSHORTEVENT(off, 0x80, 0, key, 0, 2);
        return event;
    }
    CMIDIEVENT *controller(uint32_t ticks, uint8_t number = 10) {
        return track->ADDSHORTEVENT(ticks, 0xB0, 0, number, 1, 2);
    }
    std::vector<uint32_t> ticks() const {
        std::vector<uint32_t> out;
        for (const CMIDIEVENT *e = track->GETFIRSTEVENT(); e; e = e->GETNEXT()) out.push_back(e->TICKS);
        return out;
    }
};

TEST_F(EditTest, SetTicksPlacesLaterBeforeAndEarlierAfterEqualTicks) {
    CMIDIEVENT *moved = controller(100, 1);
    CMIDIEVENT *at200 = controller(200, 2);
    CMIDIEVENT *at300 = controller(300, 3);
    controller(400, 4);
    engine.invalidations = 0;
    moved->SETTICKS(300);
    EXPECT_EQ(moved->GETNEXT(), at300);
    EXPECT_EQ(engine.invalidations, 1);
    moved->SETTICKS(200);
    EXPECT_EQ(moved->GETPREV(), at200);
    moved->SETTICKS(200);
    EXPECT_EQ(engine.invalidations, 2);  // the same tick changes nothing
    moved->SETTICKS(0);
    EXPECT_EQ(track->GETFIRSTEVENT(), moved);
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{0, 200, 300, 400}));
}

TEST_F(EditTest, RemoveAndInsertKeepPairingAndMoveTheEngineOffTheEvent) {
    CMIDIEVENT *on = note(0, 100);
    CMIDIEVENT *off = on->NOTEOFF;
    engine.is_playing = true;
    // Removing a note-off clears its note-on's link, and inserting it looks for the note-on again.
    // While playing, the engine is also told to let go of the event.
    off->REMOVEFROMLIST();
    EXPECT_EQ(engine.released, (std::vector<const CMIDIEVENT *>{off}));
    EXPECT_EQ(on->NOTEOFF, nullptr);
    EXPECT_FALSE(off->ISINLIST());
    EXPECT_EQ(off->GETNEXT(), nullptr);
    off->INSERTINTOLIST();
    EXPECT_EQ(on->NOTEOFF, off);
    on->REMOVEFROMLIST();
    off->REMOVEFROMLIST();
    off->INSERTINTOLIST();  // no note-on to end: it stays out
    EXPECT_FALSE(off->ISINLIST());
    on->INSERTINTOLIST();
    off->INSERTINTOLIST();
    EXPECT_EQ(on->NOTEOFF, off);
}

TEST_F(EditTest, ChangeLongDataKeepsPlace) {
    CMIDIEVENT *text = track->ADDLONGEVENT(10, 1, reinterpret_cast<const uint8_t *>("ab"), 2);
    const uint8_t longer[] = {1, 2, 3, 4, 5};
    text->CHANGELONGDATA(longer, 5);
    EXPECT_EQ(text->LONGDATA->DATA, Bytes(longer, longer + 5));
    text->CHANGELONGDATA(longer, 1);
    EXPECT_EQ(text->LONGDATA->LENGTH(), 1u);
    EXPECT_EQ(text->LONGDATA->TYPE, 1);
}

TEST_F(EditTest, InsertHoleMovesNoteOnsAtFromAndEverythingLater) {
    controller(500);
    CMIDIEVENT *ctl = controller(1000);
    CMIDIEVENT *on = track->ADDSHORTEVENT(1000, 0x90, 0, 60, 100, 2);
    track->ADDSHORTEVENT(1200, 0x80, 0, 60, 0, 2);
    controller(1500);
    // At tick 1000 the controller stays and the note-on moves by 480 to 1480. Its note-off goes
    // from 1200 to 1680 and the last controller from 1500 to 1980.
    track->INSERTHOLE(1000, 480);
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{500, 1000, 1480, 1680, 1980}));
    EXPECT_EQ(ctl->TICKS, 1000u);
    EXPECT_EQ(on->TICKS, 1480u);
}

TEST_F(EditTest, DeleteHole) {
    CMIDIEVENT *kept = note(500, 1500, 60);
    note(1200, 2500, 62);
    CMIDIEVENT *program = track->ADDSHORTEVENT(1500, 0xC0, 0, 3, 0, 1);
    CMIDIEVENT *late = controller(2600);
    (void)program;
    // A note goes or stays with its note-on. The one from 500 keeps its end at 1500 inside the
    // hole, while the one from 1200 goes with its end at 2500. Later events move up by 1000, 2600
    // to 1600.
    song.DELETEHOLE(1000, 2000);
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{500, 1500, 1600}));
    EXPECT_EQ(kept->NOTEOFF->TICKS, 1500u);
    EXPECT_EQ(late->TICKS, 1600u);
    song.DELETEHOLE(1600, 100);  // to before from: nothing
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{500, 1500, 1600}));
}

TEST_F(EditTest, UndoAndRedoOfADeletedNoteInEitherOrder) {
    for (bool off_first : {false, true}) {
        CMIDIEVENT *on = note(100, 200, off_first ? 64 : 65);
        CMIDIEVENT *off = on->NOTEOFF;
        const auto before = listing(*track);
        song.PREPAREUNDOBUFFER("Delete");
        if (off_first) {
            off->DELETE();
            on->DELETE();
        } else {
            on->DELETE();
            off->DELETE();
        }
        song.FINISHUNDOBUFFER();
        EXPECT_NE(listing(*track), before);
        ASSERT_EQ(song.UNDO(), 1);
        EXPECT_EQ(listing(*track), before) << off_first;
        EXPECT_EQ(on->NOTEOFF, off) << off_first;
        ASSERT_EQ(song.REDO(), 1);
        EXPECT_FALSE(on->ISINLIST());
        EXPECT_FALSE(off->ISINLIST());
        EXPECT_EQ(song.REDO(), 0);
    }
}

// The note-off cannot come back without its note-on, so the step that deleted it keeps it;
// undoing the addition must not take it too. The song is destroyed with each event once.
TEST(UndoOwnership, ANoteOffThatCannotComeBackHasOneOwner) {
    for (int redone = 0; redone <= 3; ++redone) {
        auto song = std::make_unique<CMIDIFILE>();
        CMIDITRACK *track = song->INSERTNEWTRACK();
        song->PREPAREUNDOBUFFER("Add");
        CMIDIEVENT *on = track->ADDSHORTEVENT(100, 0x90, 0, 60, 100, 2);
        CMIDIEVENT *off = track->ADDSHORTEVENT(200, 0x80, 0, 60, 0, 2);
        song->FINISHUNDOBUFFER();
        for (CMIDIEVENT *event : {on, off}) {
            song->PREPAREUNDOBUFFER("Delete");
            event->DELETE();
            song->FINISHUNDOBUFFER();
        }
        for (int i = 0; i < 3; ++i) ASSERT_EQ(song->UNDO(), 1);
        EXPECT_EQ(track->EVENTCOUNT(), 0u);
        for (int i = 0; i < redone; ++i) ASSERT_EQ(song->REDO(), 1);
        EXPECT_EQ(track->EVENTCOUNT(), redone == 1 ? 1u : 0u) << redone;  // the note-on alone
        if (redone == 1) {
            // A new step drops the two that own the note-off and the note-on's deletion.
            song->PREPAREUNDOBUFFER("Next");
            song->FINISHUNDOBUFFER();
            EXPECT_EQ(song->UNDO(), 1);
            EXPECT_EQ(song->UNDO(), 1);
            EXPECT_EQ(track->EVENTCOUNT(), 0u);
        }
        song.reset();  // under ASan, any event with two owners shows here
    }
}

// Undo takes the record backwards and redo forwards: a note added and deleted in one step
// is in the song neither after undo nor after redo.
TEST_F(EditTest, AnEventAddedAndDeletedInOneStepStaysOutBothWays) {
    controller(0);
    song.PREPAREUNDOBUFFER("Add and delete");
    CMIDIEVENT *added = controller(50, 20);
    added->DELETE();
    song.FINISHUNDOBUFFER();
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(song.UNDO(), 1);
        EXPECT_EQ(ticks(), (std::vector<uint32_t>{0}));
        ASSERT_EQ(song.REDO(), 1);
        EXPECT_EQ(ticks(), (std::vector<uint32_t>{0}));
    }
}

TEST_F(EditTest, UndoOfAdditionsAndNesting) {
    song.PREPAREUNDOBUFFER("Add");
    // A nested call opens no step of its own and its name is not used; only the outermost
    // FINISHUNDOBUFFER closes the step.
    song.PREPAREUNDOBUFFER("ignored");
    note(10, 20);
    song.FINISHUNDOBUFFER();
    EXPECT_EQ(song.UNDOCOUNT(), 0);  // still open
    song.FINISHUNDOBUFFER();
    ASSERT_EQ(song.UNDOCOUNT(), 1);
    char text[68];
    song.CANUNDO(text, sizeof text);
    EXPECT_STREQ(text, "&Undo (Add)\tCtrl+Z");
    song.UNDO();
    EXPECT_EQ(track->EVENTCOUNT(), 0u);
    song.REDO();
    EXPECT_EQ(track->EVENTCOUNT(), 2u);
    EXPECT_EQ(track->GETFIRSTEVENT()->NOTEOFF, track->GETLASTEVENT());
}

TEST_F(EditTest, ThirtyStepsKeepTwentyNine) {
    for (int i = 0; i < 30; ++i) {
        song.PREPAREUNDOBUFFER("Step");
        controller(static_cast<uint32_t>(i));
        song.FINISHUNDOBUFFER();
    }
    EXPECT_EQ(song.UNDOCOUNT(), 29);
    int undone = 0;
    while (song.UNDO()) ++undone;
    EXPECT_EQ(undone, 29);
    // The oldest step was dropped, so its event at tick 0 can no longer be undone.
    EXPECT_EQ(track->EVENTCOUNT(), 1u);
}

TEST_F(EditTest, NewStepDropsRedoAndMenuTexts) {
    char text[68];
    EXPECT_EQ(song.CANUNDO(text, sizeof text), 0);
    EXPECT_STREQ(text, "&Undo\tCtrl+Z");
    EXPECT_EQ(song.CANREDO(text, sizeof text), 0);
    EXPECT_STREQ(text, "&Redo\tCtrl+A");
    for (const char *name : {"One", "Two", "Three"}) {
        song.PREPAREUNDOBUFFER(name);
        CMIDIEVENT *event = controller(5);
        event->DELETE();  // recorded, kept by the history
        song.FINISHUNDOBUFFER();
    }
    song.UNDO();
    song.UNDO();
    EXPECT_EQ(song.CANREDO(text, sizeof text), 1);
    EXPECT_STREQ(text, "&Redo (Two)\tCtrl+A");
    // Even a step without edits counts: it drops the redo of Two and Three and becomes the next
    // undo.
    song.PREPAREUNDOBUFFER("Transpose");
    song.FINISHUNDOBUFFER();
    EXPECT_EQ(song.CANREDO(text, sizeof text), 0);
    EXPECT_EQ(song.CANUNDO(text, sizeof text), 1);
    EXPECT_STREQ(text, "&Undo (Transpose)\tCtrl+Z");

    char small[8];
    std::memset(small, '#', sizeof small);
    song.CANUNDO(small, sizeof small);
    EXPECT_EQ(std::string(small, sizeof small), "&Undo (T");  // cut, no terminator
    const std::string long_name(80, 'x');
    song.PREPAREUNDOBUFFER(long_name.c_str());
    song.FINISHUNDOBUFFER();
    song.CANUNDO(text, sizeof text);
    // The name is cut, not the shortcut: 7 characters before it, 52 of it, 1 bracket and 7 for the
    // shortcut make 67, and the terminator fills the 68 bytes.
    EXPECT_EQ(std::string(text), "&Undo (" + std::string(52, 'x') + ")\tCtrl+Z");
}

TEST_F(EditTest, DestroyingAnEventClearsEveryReference) {
    CMIDIEVENT *name = track->ADDLONGEVENT(0, 3, reinterpret_cast<const uint8_t *>("n"), 1);
    EXPECT_EQ(track->NAMEEVENT, name);
    song.PREPAREUNDOBUFFER("Add");
    CMIDIEVENT *on = note(1000, 1100);
    song.FINISHUNDOBUFFER();
    song.DELETEHOLE(0, 2000);  // destroys the name event and the note recorded for undo
    EXPECT_EQ(track->NAMEEVENT, nullptr);
    EXPECT_EQ(track->EVENTCOUNT(), 0u);
    (void)on;
    EXPECT_EQ(song.UNDO(), 1);  // the step has nothing left to undo, and touches nothing freed
    EXPECT_EQ(track->EVENTCOUNT(), 0u);
}

TEST_F(EditTest, DeletingATrackDropsItsUndoEntries) {
    CMIDITRACK *other = song.INSERTNEWTRACK();
    CMIDIEVENT *theirs = other->ADDSHORTEVENT(0, 0xB0, 0, 1, 1, 2);
    CMIDIEVENT *ours = controller(3);
    song.PREPAREUNDOBUFFER("Delete");
    theirs->DELETE();
    ours->DELETE();
    song.FINISHUNDOBUFFER();
    EXPECT_EQ(song.DELETETRACK(other), 1);
    EXPECT_EQ(song.UNDO(), 1);
    EXPECT_EQ(track->EVENTCOUNT(), 1u);
}

}  // namespace

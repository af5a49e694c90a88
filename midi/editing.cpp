// Moving, replacing, unlinking, relinking and deleting events, and opening or
// closing a gap in time.
#include <new>

#include "midi/load_mode.h"
#include "midi/playback_link.h"
#include "midi/song.h"

using hl::midi::playback_engine;

void CMIDIEVENT::SETTICKS(uint32_t ticks) {
    const hl::midi::EditLock edit;
    const uint32_t old = TICKS;
    TICKS = ticks;
    if (ticks == old || !ISINLIST()) return;
    // A cursor waiting for the event goes on to the next one, as for REMOVEFROMLIST:
    // the event is heard at its new place if play has yet to reach it, never twice.
    auto &engine = playback_engine();
    if (engine.playing()) engine.release_event(*this);
    EventList &events = TRACK->EVENTS;
    auto it = events.iterator_to(*this);
    if (ticks > old) {
        auto next = std::next(it);
        if (next != events.end()) {
            events.erase(it);
            while (next != events.end() && next->TICKS < ticks) ++next;
            events.insert(next, *this);
        }
    } else if (it != events.begin()) {
        auto prev = std::prev(it);
        events.erase(it);
        for (;;) {
            if (prev->TICKS <= ticks) {
                events.insert(std::next(prev), *this);
                break;
            }
            if (prev == events.begin()) {
                events.push_front(*this);
                break;
            }
            --prev;
        }
    }
    if (ISNOTEON() || ISNOTEOFF()) TRACK->note_list_changed();
    engine.invalidate_snapshot();
}

void CMIDIEVENT::CHANGELONGDATA(const uint8_t *data, uint32_t length) {
    const hl::midi::EditLock edit;
    // Short events have no LONGDATA and are left alone.
    if (!LONGDATA) return;
    try {
        LONGDATA->DATA.assign(data, data + length);
    } catch (const std::bad_alloc &) {}
}

void CMIDIEVENT::REMOVEFROMLIST() {
    const hl::midi::EditLock edit;
    if (!TRACK || !ISINLIST()) return;
    // Cursors move off the event and it leaves its list in one hold of the lock.
    auto &engine = playback_engine();
    if (engine.playing()) engine.release_event(*this);
    // Must come before the erase, because GETNEXT gives null for an event that is in no list.
    if (TRACK->LISTCURSOR == this) TRACK->LISTCURSOR = GETNEXT();
    TRACK->EVENTS.erase(TRACK->EVENTS.iterator_to(*this));
    // A free note-on, or a note-on that becomes free, changes what pairing sees.
    if ((ISNOTEON() && !NOTEOFF) || NOTEON) TRACK->note_list_changed();
    if (NOTEOFF) NOTEOFF->NOTEON = nullptr;
    NOTEOFF = nullptr;
    if (NOTEON) NOTEON->NOTEOFF = nullptr;
    NOTEON = nullptr;
    engine.invalidate_snapshot();
}

void CMIDIEVENT::INSERTINTOLIST() {
    const hl::midi::EditLock edit;
    if (!TRACK || ISINLIST()) return;
    TRACK->insert_sorted(this);
    if (ISNOTEON()) TRACK->note_placed(this, hl::midi::load_for_play());
    if (ISNOTEOFF() && !TRACK->pair_note_off(this)) {
        REMOVEFROMLIST();
        return;
    }
    playback_engine().invalidate_snapshot();
}

void CMIDIEVENT::DELETE() {
    const hl::midi::EditLock edit;
    if (ISINLIST()) {
        REMOVEFROMLIST();
        // When the deletion is recorded, the song keeps the event for undo and it must not be
        // freed here.
        if (TRACK->SONG->record_deletion(this)) return;
    }
    delete this;
}

// Goes from the last event backwards, so each one moves into space its successors have already
// left and the order holds. At from itself, the walk stops at the first event that is not a
// note-on: with a hole at 100, a note-off at 100 stays and still ends its note there.
int16_t CMIDITRACK::INSERTHOLE(uint32_t from, uint32_t length) {
    const hl::midi::EditLock edit;
    for (CMIDIEVENT *event = GETLASTEVENT(); event;) {
        if (event->TICKS < from || (event->TICKS == from && !event->ISNOTEON())) break;
        CMIDIEVENT *prev = event->GETPREV();
        event->SETTICKS(event->TICKS + length);
        event = prev;
    }
    return 1;
}

// Removes events in from up to but not including to, and moves later ones down: with 100 and 200,
// an event at 250 goes to 150. A note-off inside goes only with its note-on, so a note begun at 80
// keeps its end at 150. A reversed range changes nothing.
int16_t CMIDITRACK::DELETEHOLE(uint32_t from, uint32_t to) {
    const hl::midi::EditLock edit;
    if (to < from) return 1;
    const uint32_t span = to - from;
    for (CMIDIEVENT *event = GETFIRSTEVENT(); event;) {
        CMIDIEVENT *next = event->GETNEXT();
        if (event->TICKS >= to) {
            event->SETTICKS(event->TICKS - span);
        } else if (event->TICKS >= from && !event->ISNOTEOFF()) {
            if (CMIDIEVENT *note_off = event->ISNOTEON() ? event->NOTEOFF : nullptr) {
                // The note-off is about to be destroyed, so the walk must step past it first.
                if (note_off == next) next = note_off->GETNEXT();
                destroy_event(note_off);
            }
            destroy_event(event);
        }
        event = next;
    }
    return 1;
}

// Holds the lock over all tracks, so the gap appears in the whole song at once. The track and
// event methods take it again inside, so EditLock has to allow nesting.
int16_t CMIDIFILE::INSERTHOLE(uint32_t from, uint32_t length) {
    const hl::midi::EditLock edit;
    for (auto &track : TRACKS) track->INSERTHOLE(from, length);
    return 1;
}

int16_t CMIDIFILE::DELETEHOLE(uint32_t from, uint32_t to) {
    const hl::midi::EditLock edit;
    for (auto &track : TRACKS) track->DELETEHOLE(from, to);
    return 1;
}

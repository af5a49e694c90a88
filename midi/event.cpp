// Event queries and the setters that neither re-sort nor re-pair.
#include <algorithm>
#include <cstring>

#include "midi/event_pool.h"
#include "midi/playback_link.h"
#include "midi/song.h"

// A pooled event's track and song outlive it: tracks destroy their events, and a
// song its undo history, before they go.
void CMIDIEVENT::operator delete(CMIDIEVENT *event, std::destroying_delete_t) {
    hl::midi::EventPool *pool = event->POOLED ? &event->TRACK->SONG->event_pool() : nullptr;
    event->~CMIDIEVENT();
    if (pool)
        pool->release(event);
    else
        ::operator delete(event);
}

CMIDIEVENT::~CMIDIEVENT() {
    // A dying track takes its events with it: nothing refers to them any more, and
    // no tick reads the song.
    if (!TRACK || TRACK->DYING) return;
    const hl::midi::EditLock edit;
    REMOVEFROMLIST();
    TRACK->forget_event(this);
    CMIDIFILE *song = TRACK->SONG;
    if (LONGDATA && LONGDATA->TYPE == 0x51 && !song->TEMPOMAP.empty() && song->TEMPOMAP.forget(this, song->DIVISION))
        hl::midi::playback_engine().tempo_changed(*song);
    if (UNDOREFS) song->forget_undo_references(this);
}

CMIDIEVENT *CMIDIEVENT::GETNEXT() const {
    if (!ISINLIST()) return nullptr;
    auto it = std::next(TRACK->EVENTS.iterator_to(const_cast<CMIDIEVENT &>(*this)));
    return it == TRACK->EVENTS.end() ? nullptr : &*it;
}

CMIDIEVENT *CMIDIEVENT::GETPREV() const {
    if (!ISINLIST()) return nullptr;
    auto it = TRACK->EVENTS.iterator_to(const_cast<CMIDIEVENT &>(*this));
    return it == TRACK->EVENTS.begin() ? nullptr : &*std::prev(it);
}

uint32_t CMIDIEVENT::GETTIME() const { return TRACK->SONG->TICKS2TIME(TICKS); }

// An event without a paired note-off counts as one tick long, or one millisecond in the time
// versions. A note from 480 to 600 ends at 600 with length 120; unpaired, it ends at 481.
uint32_t CMIDIEVENT::GETENDTICKS() const { return NOTEOFF ? NOTEOFF->TICKS : TICKS + 1; }

uint32_t CMIDIEVENT::GETENDTIME() const { return NOTEOFF ? NOTEOFF->GETTIME() : GETTIME() + 1; }

uint32_t CMIDIEVENT::GETLENGTHINTICKS() const { return NOTEOFF ? NOTEOFF->TICKS - TICKS : 1; }

// Subtracts two absolute times, so a tempo change within the note is counted.
uint32_t CMIDIEVENT::GETLENGTH() const { return NOTEOFF ? NOTEOFF->GETTIME() - GETTIME() : 1; }

// Leaves the buffer untouched for long events and for status 0xF0 and above. Otherwise the name is
// cut to fit: size 5 turns NoteOn into Note and a zero.
void CMIDIEVENT::GETSTATUSNAME(char *buffer, uint16_t size) const {
    if (ISLONG() || STATUS() >= 0xF0 || !buffer || size == 0) return;
    static const char *const names[] = {"NoteOff", "NoteOn",          "Pressure", "Parameter",
                                        "Program", "Channelpressure", "PitchBend"};
    // Kind 0xB0 gives 11 - 8 = 3, Parameter. ISNOTEOFF is asked first, since a note-on with
    // velocity 0 is a note-off too.
    const char *name = ISNOTEOFF() ? "NoteOff" : names[(KIND() >> 4) - 8];
    std::size_t n = std::min<std::size_t>(std::strlen(name), size - 1u);
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
}

void CMIDIEVENT::SETDATA1(uint8_t value) {
    const hl::midi::EditLock edit;
    MESSAGE[1] = value;
    if (TRACK && (ISNOTEON() || ISNOTEOFF())) TRACK->note_list_changed();
    hl::midi::playback_engine().invalidate_snapshot();
}

void CMIDIEVENT::SETDATA2(uint8_t value) {
    const hl::midi::EditLock edit;
    MESSAGE[2] = value;
    if (TRACK && KIND() == 0x90) TRACK->note_list_changed();  // a velocity of 0 changes the kind
    hl::midi::playback_engine().invalidate_snapshot();
}

void CMIDIEVENT::SETCHANNEL(uint8_t channel) {
    const hl::midi::EditLock edit;
    MESSAGE[0] = (MESSAGE[0] & 0xF0) | (channel & 0x0F);
    hl::midi::playback_engine().invalidate_snapshot();
}

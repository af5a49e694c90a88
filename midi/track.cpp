// Adding events to a track: ordering, note pairing, channel tracking and the
// links to the events that carry the track's properties.
#include <cstring>
#include <new>

#include "midi/playback_link.h"
#include "midi/event_pool.h"
#include "midi/load_mode.h"
#include "midi/note_pairing.h"
#include "midi/song.h"

// Builds a track's event list and keeps it in step with tick order, the links between note-ons and
// note-offs, and the fields that mirror the track's properties. A short event is given its bytes
// and placed in the list; a note-off then looks for the note-on it ends, and what survives is
// offered to the song's undo record. A long event can update the matching text field before it is
// placed. During a load for playing, short events are appended as they come and are not paired.
CMIDITRACK::CMIDITRACK(CMIDIFILE *song) : SONG(song) {}

// Beside the additions that use it, so that they make their events without a call.
[[gnu::always_inline]] inline CMIDIEVENT *CMIDIEVENT::make(CMIDITRACK *track) {
    void *slot = nullptr;
    if (hl::midi::EventPool *pool = track->SONG->EVENTPOOL.get()) [[likely]] {
        slot = pool->allocate();
    } else {
        try {
            slot = track->SONG->event_pool().allocate();
        } catch (const std::bad_alloc &) {}
    }
    if (!slot) return nullptr;
    auto *event = ::new (slot) CMIDIEVENT(track);
    event->POOLED = true;
    return event;
}

CMIDITRACK::~CMIDITRACK() {
    DYING = true;
    // The pool is looked up once, not through each event's track and song.
    hl::midi::EventPool *pool = SONG->EVENTPOOL.get();
    EVENTS.clear_and_dispose([pool](CMIDIEVENT *event) {
        if (event->POOLED) {
            event->~CMIDIEVENT();
            pool->release(event);
        } else {
            delete event;
        }
    });
}

hl::midi::PairingIndex &CMIDITRACK::pairing() {
    if (!PAIRING) PAIRING = std::make_unique<hl::midi::PairingIndex>();
    return *PAIRING;
}

CMIDIEVENT *CMIDITRACK::GETFIRSTEVENT() const {
    return EVENTS.empty() ? nullptr : const_cast<CMIDIEVENT *>(&EVENTS.front());
}

CMIDIEVENT *CMIDITRACK::GETLASTEVENT() const {
    return EVENTS.empty() ? nullptr : const_cast<CMIDIEVENT *>(&EVENTS.back());
}

void CMIDITRACK::insert_sorted(CMIDIEVENT *event) {
    if (EVENTS.empty() || EVENTS.back().TICKS <= event->TICKS) {
        EVENTS.push_back(*event);
        return;
    }
    auto it = EVENTS.end();
    while (it != EVENTS.begin()) {
        --it;
        if (it->TICKS > event->TICKS) continue;
        // A note-off steps in front of the last event at its tick. If that is a note-on at 96, a
        // note-off at 96 lands before it, so pair_note_off, searching backwards, finds an earlier
        // note and not the one just starting.
        if (event->ISNOTEOFF() && it->TICKS == event->TICKS)
            EVENTS.insert(it, *event);
        else
            EVENTS.insert(std::next(it), *event);
        return;
    }
    EVENTS.push_front(*event);
}

void CMIDITRACK::note_placed(CMIDIEVENT *event, bool playing_load) {
    if (event->ISNOTEON() && &EVENTS.back() == event && !playing_load)
        pairing().appended(event);
    else
        note_list_changed();
}

void CMIDITRACK::note_list_changed() {
    if (PAIRING) PAIRING->invalidate();
}

bool CMIDITRACK::pair_note_off(CMIDIEVENT *note_off) {
    const uint8_t note = note_off->MESSAGE[1];
    CMIDIEVENT *note_on = nullptr;
    // At the back, every note-on in the list precedes the note-off, so the index can answer.
    // Elsewhere, walking back from the note-off leaves out the notes after it.
    if (&EVENTS.back() == note_off) {
        note_on = pairing().take(EVENTS, note);
    } else {
        note_list_changed();
        for (auto it = EVENTS.iterator_to(*note_off); it != EVENTS.begin();) {
            --it;
            // The nearest earlier note-on of this note without a note-off wins; channels are not
            // compared.
            if (it->ISNOTEON() && it->MESSAGE[1] == note && !it->NOTEOFF) {
                note_on = &*it;
                break;
            }
        }
    }
    if (!note_on) return false;
    note_on->NOTEOFF = note_off;
    note_off->NOTEON = note_on;
    return true;
}

CMIDIEVENT *CMIDITRACK::ADDSHORTEVENT(uint32_t ticks, uint16_t kind, uint16_t channel, uint16_t data1, uint16_t data2,
                                      uint16_t data_bytes) {
    std::unique_lock<std::recursive_mutex> edit;  // a load holds the engine's lock throughout
    if (!SONG->LOADING) edit = std::unique_lock(hl::midi::play_lock());
    CMIDIEVENT *event = CMIDIEVENT::make(this);
    if (!event) return nullptr;
    const uint8_t status_kind = kind & 0xF0;
    const uint8_t ch = channel & 0x0F;
    event->TICKS = ticks;
    // A status and its data bytes. A count other than 1 or 2 takes what the kind
    // carries, so that a saved file never holds a message without its data.
    const bool one_data_byte = data_bytes == 1 || (data_bytes != 2 && (status_kind == 0xC0 || status_kind == 0xD0));
    event->LENGTH = one_data_byte ? 2 : 3;
    event->MESSAGE[0] = status_kind | ch;
    event->MESSAGE[1] = static_cast<uint8_t>(data1);
    event->MESSAGE[2] = static_cast<uint8_t>(data2);

    const bool bank_select = status_kind == 0xB0 && ticks == 0 && data1 == 0;
    if (status_kind == 0xC0 && ticks == 0) PROGRAMEVENT = event;
    if (bank_select) BANKNUMBER = data2;

    if (CHANNEL != -1 && CHANNEL != ch) CHANNEL = -2;
    if (status_kind == 0x90 && CHANNEL == -1) CHANNEL = ch;

    const bool playing_load = hl::midi::load_for_play();
    if (playing_load || (!bank_select && (EVENTS.empty() || EVENTS.back().TICKS <= ticks)))
        EVENTS.push_back(*event);  // as a file is read: no search
    else if (bank_select)
        EVENTS.push_front(*event);
    else
        insert_sorted(event);

    const bool note_on = event->ISNOTEON(), note_off = event->ISNOTEOFF();
    if (!SONG->LOADING) hl::midi::playback_engine().invalidate_snapshot();  // a load does it once
    if (playing_load) {
        if (note_on || note_off) note_list_changed();
        return event;
    }
    bool kept = true;
    if (&EVENTS.back() == event && PAIRING) {
        // Appended, as a file is read: the index answers without a call.
        if (note_on) {
            PAIRING->appended(event);
        } else if (note_off) {
            CMIDIEVENT *paired = PAIRING->take(EVENTS, event->MESSAGE[1]);
            if (paired) {
                paired->NOTEOFF = event;
                event->NOTEON = paired;
            }
            kept = paired != nullptr;
        }
    } else {
        if (note_on) note_placed(event, false);
        if (note_off) kept = pair_note_off(event);
    }
    if (!kept) {
        event->REMOVEFROMLIST();
        delete event;
        return nullptr;
    }
    if (SONG->PENDINGUNDO) SONG->record_addition(event);
    return event;
}

CMIDIEVENT *CMIDITRACK::ADDLONGEVENT(uint32_t ticks, uint8_t type, const uint8_t *data, uint16_t length) {
    return add_long(ticks, type, data, length, true);
}

CMIDIEVENT *CMIDITRACK::ADDLONGEVENT32(uint32_t ticks, uint8_t type, const uint8_t *data, uint32_t length) {
    return add_long(ticks, type, data, length, true);
}

CMIDIEVENT *CMIDITRACK::add_long(uint32_t ticks, uint8_t type, const uint8_t *data, uint32_t length,
                                 bool read_properties) {
    std::unique_lock<std::recursive_mutex> edit;  // a load holds the engine's lock throughout
    if (!SONG->LOADING) edit = std::unique_lock(hl::midi::play_lock());
    CMIDIEVENT *event = nullptr;
    try {
        auto long_data = std::make_unique<LongData>();
        long_data->TYPE = type;
        if (length) long_data->DATA.assign(data, data + length);
        event = CMIDIEVENT::make(this);
        if (!event) return nullptr;
        event->LONGDATA = std::move(long_data);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    event->TICKS = ticks;

    if (read_properties) {
        const char *text = reinterpret_cast<const char *>(event->LONGDATA->DATA.data());
        const std::size_t text_length = length ? strnlen(text, length) : 0;
        auto set_text = [&](std::string &field) { field.assign(text, text_length); };
        switch (type) {
        case 1:
            set_text(TEXT);
            TEXTEVENT = event;
            break;
        case 2: set_text(COPYRIGHT); break;
        case 3:
            set_text(NAME);
            NAMEEVENT = event;
            break;
        case 4: set_text(INSTRUMENT); break;
        case 5: set_text(LYRIC); break;
        case 13: read_bank_info(*event); break;
        default: break;
        }
    }

    if (ticks == 0 || EVENTS.empty())
        EVENTS.push_front(*event);
    else
        insert_sorted(event);
    return event;
}

void CMIDITRACK::TESTFORMATCHINGNOTES() {
    const hl::midi::EditLock edit;
    // After a load the pairing index knows the free note-ons; otherwise the list is walked.
    std::vector<CMIDIEVENT *> unpaired;
    if (PAIRING && PAIRING->take_all(unpaired)) {
        for (CMIDIEVENT *event : unpaired) destroy_event(event);
    } else {
        for (auto it = EVENTS.begin(); it != EVENTS.end();) {
            CMIDIEVENT &event = *it++;
            if (event.ISNOTEON() && !event.NOTEOFF) destroy_event(&event);
        }
    }
    if (PAIRING) PAIRING->reset_empty();
}

void CMIDITRACK::destroy_event(CMIDIEVENT *event) {
    event->REMOVEFROMLIST();
    delete event;
}

void CMIDITRACK::forget_event(const CMIDIEVENT *event) {
    // A link left pointing at a deleted event would make the next property setter write to freed
    // memory.
    for (CMIDIEVENT **link : {&TEXTEVENT, &NAMEEVENT, &PROGRAMEVENT, &VOLUMEEVENT, &BANKINFOEVENT})
        if (*link == event) *link = nullptr;
    if (LISTCURSOR == event) LISTCURSOR = nullptr;
}

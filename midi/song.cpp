// The song: its track list, a new song's contents and the song-wide queries.
#include <new>

#include "midi/event_pool.h"
#include "midi/playback_link.h"
#include "midi/undo.h"
#include "midi/song.h"

CMIDIFILE::CMIDIFILE() = default;

CMIDIFILE::~CMIDIFILE() {
    hl::midi::playback_engine().end_play_of(*this);
    destroy_undo_history();
    TEMPOMAP.clear();
    TRACKS.clear();
}

hl::midi::EventPool &CMIDIFILE::make_event_pool() {
    EVENTPOOL = std::make_unique<hl::midi::EventPool>();
    return *EVENTPOOL;
}

// Walks the list, counting index down to zero, so an index past the last track gives null.
CMIDITRACK *CMIDIFILE::GETTRACK(uint16_t index) const {
    for (const auto &track : TRACKS)
        if (index-- == 0) return track.get();
    return nullptr;
}

// The song owns the new track. If memory runs out, nothing has been appended and TRACKCOUNT stays
// as it was.
CMIDITRACK *CMIDIFILE::INSERTNEWTRACK() {
    const hl::midi::EditLock edit;
    try {
        auto track = std::make_unique<CMIDITRACK>(this);
        track->NAME = "Untitled";
        track->CHANNEL = 0;
        TRACKS.push_back(std::move(track));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    TRACKCOUNT = static_cast<int16_t>(TRACKS.size());
    return TRACKS.back().get();
}

int16_t CMIDIFILE::DELETETRACK(CMIDITRACK *track) {
    const hl::midi::EditLock edit;
    for (auto it = TRACKS.begin(); it != TRACKS.end(); ++it) {
        if (it->get() != track) continue;
        hl::midi::playback_engine().end_play_of(*this);
        forget_undo_track(track);
        // Must run before the erase: the map finds a track's entries by reading each entry's
        // event.
        if (!TEMPOMAP.empty()) TEMPOMAP.forget_track(track, DIVISION);
        TRACKS.erase(it);
        TRACKCOUNT = static_cast<int16_t>(TRACKS.size());
        return 1;
    }
    return 0;
}

int16_t CMIDIFILE::NEWFILEINIT(uint16_t denominator, uint16_t beats_per_bar, uint16_t division) {
    const hl::midi::EditLock edit;
    CMIDITRACK *track = INSERTNEWTRACK();
    if (!track) return 0;
    static const uint8_t tempo[] = {0x09, 0x27, 0xC0};  // 600000 us per quarter note
    static const uint8_t key[] = {0x00, 0x00};
    CMIDIEVENT *tempo_event = track->ADDLONGEVENT(0, 0x51, tempo, sizeof tempo);
    if (!tempo_event || !ADDTEMPO(tempo_event)) return 0;
    if (!track->ADDLONGEVENT(0, 0x59, key, sizeof key)) return 0;
    DENOMINATOR = static_cast<int16_t>(denominator);
    BEATSPERBAR = static_cast<int16_t>(beats_per_bar);
    CLOCKSPERCLICK = 24;
    NOTES32PERQUARTER = 8;
    DIVISION = division;
    // Finds the largest power of two not above the denominator, because the event stores the
    // exponent: 8 gives 3, 6 gives 2, and 0 or 1 gives 0.
    uint8_t power = 0;
    while (power < 15 && (1u << (power + 1)) <= denominator) ++power;
    const uint8_t signature[] = {static_cast<uint8_t>(beats_per_bar), power, 24, 8};
    return track->ADDLONGEVENT(0, 0x58, signature, sizeof signature) ? 1 : 0;
}

void CMIDIFILE::TESTFORMATCHINGNOTES() {
    const hl::midi::EditLock edit;
    for (auto &track : TRACKS) track->TESTFORMATCHINGNOTES();
}

// Tracks keep their events in tick order, so looking at each last event is enough. The result is
// in ticks, and 0 for a song without events.
uint32_t CMIDIFILE::GETSONGLENGTH() const {
    uint32_t length = 0;
    for (const auto &track : TRACKS)
        if (const CMIDIEVENT *last = track->GETLASTEVENT(); last && last->TICKS > length) length = last->TICKS;
    return length;
}

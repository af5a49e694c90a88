// The tempo map of a song: one entry per registered tempo event, sorted by ticks,
// entries of equal ticks in the order they were added. Each entry's time is the
// millisecond position of its tick; times are kept consistent with the whole map
// (the time the previous tempo, or the default tempo, reaches at the entry's tick).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/api.h"

class CMIDIEVENT;
class CMIDITRACK;

namespace hl::midi {

// Microseconds per quarter note before the first entry (100 beats per minute).
inline constexpr uint32_t DEFAULT_TEMPO = 600000;

struct TempoEntry {
    uint32_t TICKS = 0;
    uint32_t TIME = 0;   // ms from the start of the song
    uint32_t TEMPO = 0;  // microseconds per quarter note
    CMIDIEVENT *EVENT = nullptr;
};

// Milliseconds that `tempo` takes for `ticks` at `division` ticks per quarter note.
uint32_t ticks_to_ms(uint32_t tempo, uint32_t ticks, uint16_t division);

class HL_API TempoMap {
public:
    // Registers an entry; false when the division is 0 and an earlier entry exists.
    bool add(uint32_t ticks, uint32_t tempo, CMIDIEVENT *event, uint16_t division);
    // The last entry at or before `ticks`, or null.
    const TempoEntry *governing(uint32_t ticks) const;
    // The last entry whose time is at or before `ms`, or null.
    const TempoEntry *governing_time(uint32_t ms) const;
    // The first entry at exactly `ticks`, or null.
    const TempoEntry *at(uint32_t ticks) const;
    void set_tempo(const TempoEntry &entry, uint32_t tempo, uint16_t division);
    // Drops the entries of one event (true when it had one), or of every event of one track.
    bool forget(const CMIDIEVENT *event, uint16_t division);
    void forget_track(const CMIDITRACK *track, uint16_t division);
    void clear() { entries_.clear(); }

    // While deferred (a file is being read), times are computed once at the end.
    void defer_times() { deferred_ = true; }
    void resume_times(uint16_t division);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<TempoEntry> entries() const;

private:
    using Map = std::multimap<uint32_t, TempoEntry>;
    void recompute_from(Map::iterator first, uint16_t division);
    Map entries_;
    bool deferred_ = false;
};

}  // namespace hl::midi

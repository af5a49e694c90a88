/** \file
 * The tempo map of a song: one entry per registered tempo event, sorted by ticks,
 * entries of equal ticks in the order they were added. Each entry's time is the
 * millisecond position of its tick; times are kept consistent with the whole map
 * (the time the previous tempo, or the default tempo, reaches at the entry's tick).
 * The song (CMIDIFILE::TEMPOMAP) keeps it under the engine's lock; read it on the song
 * owner's thread.
 */
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/api.h"

class CMIDIEVENT;
class CMIDITRACK;

namespace hl::midi {

/** Microseconds per quarter note before the first entry (100 beats per minute). */
inline constexpr uint32_t DEFAULT_TEMPO = 600000;

/** One registered tempo. */
struct TempoEntry {
    uint32_t TICKS = 0;           ///< where the tempo starts, in ticks
    uint32_t TIME = 0;            ///< ms from the start of the song
    uint32_t TEMPO = 0;           ///< microseconds per quarter note
    CMIDIEVENT *EVENT = nullptr;  ///< the tempo event (meta type 0x51) that set it
};

/** Milliseconds that `tempo` takes for `ticks` at `division` ticks per quarter note, rounded
 * down (wrapping to 32 bits); 0 for a division of 0. */
HL_API uint32_t ticks_to_ms(uint32_t tempo, uint32_t ticks, uint16_t division);

/** The tempo entries of one song. `division` (ticks per quarter note) is the song's, passed in
 * so that the entries' times can be computed. Entry pointers stay valid until the entry is
 * dropped. */
class HL_API TempoMap {
public:
    /** Registers an entry of `tempo` (us per quarter note) at `ticks` for `event`, after any
     * entries at the same ticks; false when the division is 0 and an earlier entry exists. */
    bool add(uint32_t ticks, uint32_t tempo, CMIDIEVENT *event, uint16_t division);
    /** The last entry at or before `ticks`, or null. */
    const TempoEntry *governing(uint32_t ticks) const;
    /** The last entry whose time is at or before `ms`, or null. */
    const TempoEntry *governing_time(uint32_t ms) const;
    /** The first entry at exactly `ticks`, or null. */
    const TempoEntry *at(uint32_t ticks) const;
    /** Gives `entry` (one of this map's) the tempo `tempo`; the times of the later entries
     * follow. */
    void set_tempo(const TempoEntry &entry, uint32_t tempo, uint16_t division);
    /** Drops the entries of one event (true when it had one); the later times follow. */
    bool forget(const CMIDIEVENT *event, uint16_t division);
    /** Drops the entries of every event of one track; the times follow. */
    void forget_track(const CMIDITRACK *track, uint16_t division);
    /** Drops every entry. */
    void clear() { entries_.clear(); }

    /** While deferred (a file is being read), times are computed once at the end. */
    void defer_times() { deferred_ = true; }
    /** Ends deferral and computes every entry's time. */
    void resume_times(uint16_t division);

    /** The number of entries. */
    std::size_t size() const { return entries_.size(); }
    /** True when the map has no entry. */
    bool empty() const { return entries_.empty(); }
    /** A copy of the entries, in order. */
    std::vector<TempoEntry> entries() const;

private:
    using Map = std::multimap<uint32_t, TempoEntry>;
    void recompute_from(Map::iterator first, uint16_t division);
    Map entries_;
    bool deferred_ = false;
};

}  // namespace hl::midi

#include "midi/tempo_map.h"

#include <iterator>

#include "midi/song.h"

namespace hl::midi {

uint32_t ticks_to_ms(uint32_t tempo, uint32_t ticks, uint16_t division) {
    if (division == 0) return 0;
    // The product stays below 2^56, so the conversion through 64 bits is exact
    // and the 32-bit result wraps as the unsigned arithmetic would.
    double ms = static_cast<double>(tempo) * ticks / (division * 1000.0);
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

bool TempoMap::add(uint32_t ticks, uint32_t tempo, CMIDIEVENT *event, uint16_t division) {
    // The new entry goes after those at the same tick, and governing takes the last of them, so
    // the latest added wins.
    auto after = entries_.upper_bound(ticks);
    // With a zero division, an entry is refused if another lies at or before its tick.
    if (division == 0 && after != entries_.begin()) return false;
    auto it = entries_.insert(after, {ticks, TempoEntry{ticks, 0, tempo, event}});
    recompute_from(it, division);
    return true;
}

const TempoEntry *TempoMap::governing(uint32_t ticks) const {
    auto after = entries_.upper_bound(ticks);
    if (after == entries_.begin()) return nullptr;
    return &std::prev(after)->second;
}

// The map is ordered by tick, not time, so this searches back from the end. Null means ms lies
// before the first entry.
const TempoEntry *TempoMap::governing_time(uint32_t ms) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (it->second.TIME <= ms) return &it->second;
    return nullptr;
}

const TempoEntry *TempoMap::at(uint32_t ticks) const {
    auto it = entries_.find(ticks);
    return it == entries_.end() ? nullptr : &it->second;
}

void TempoMap::set_tempo(const TempoEntry &entry, uint32_t tempo, uint16_t division) {
    auto [first, last] = entries_.equal_range(entry.TICKS);
    for (auto it = first; it != last; ++it) {
        // Compared by address, because several entries can share a tick.
        if (&it->second != &entry) continue;
        it->second.TEMPO = tempo;
        // An entry's own start depends only on earlier tempos, so recalculation begins at the next
        // one.
        recompute_from(std::next(it), division);
        return;
    }
}

bool TempoMap::forget(const CMIDIEVENT *event, uint16_t division) {
    bool removed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.EVENT == event) {
            it = entries_.erase(it);
            recompute_from(it, division);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

void TempoMap::forget_track(const CMIDITRACK *track, uint16_t division) {
    bool removed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.EVENT->TRACK == track) {
            it = entries_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // One pass after all removals replaces a pass for each.
    if (removed) recompute_from(entries_.begin(), division);
}

void TempoMap::resume_times(uint16_t division) {
    deferred_ = false;
    recompute_from(entries_.begin(), division);
}

std::vector<TempoEntry> TempoMap::entries() const {
    std::vector<TempoEntry> out;
    out.reserve(entries_.size());
    for (const auto &[ticks, entry] : entries_) out.push_back(entry);
    return out;
}

void TempoMap::recompute_from(Map::iterator first, uint16_t division) {
    if (deferred_) return;
    for (auto it = first; it != entries_.end(); ++it) {
        TempoEntry &entry = it->second;
        if (it == entries_.begin()) {
            entry.TIME = ticks_to_ms(DEFAULT_TEMPO, entry.TICKS, division);
        } else {
            const TempoEntry &prev = std::prev(it)->second;
            // With the previous entry at tick 384, 1000 ms and tempo 600000, an entry at tick 768
            // under division 384 starts at 1600 ms.
            entry.TIME = prev.TIME + ticks_to_ms(prev.TEMPO, entry.TICKS - prev.TICKS, division);
        }
    }
}

}  // namespace hl::midi

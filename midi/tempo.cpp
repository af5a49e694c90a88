// Tick and time conversions over the tempo map, and the speed in beats per minute.
#include <algorithm>

#include "midi/playback_link.h"
#include "midi/song.h"

using hl::midi::DEFAULT_TEMPO;
using hl::midi::ticks_to_ms;

namespace {

// Stands for "no position", such as an unset right mark; TICKS2TIME passes it through unconverted.
constexpr uint32_t NO_POSITION = 0xFFFFFFFF;
constexpr uint32_t LARGEST_TEMPO = 0xFFFFFF;  // what three data bytes can hold

// Going through 64 bits keeps the low 32 bits of a larger value, where a direct conversion from
// double would be undefined.
uint32_t truncate(double value) { return static_cast<uint32_t>(static_cast<uint64_t>(value)); }

}  // namespace

// Registers an event's tempo in the map, which keeps a pointer to the event. Playback is told only
// once the entry is in place.
int16_t CMIDIFILE::ADDTEMPO(CMIDIEVENT *event) {
    const hl::midi::EditLock edit;
    // A tempo event shorter than its three bytes stays in its track but sets no tempo.
    if (!event || !event->LONGDATA || event->LONGDATA->LENGTH() < 3) return 0;
    const uint8_t *d = event->LONGDATA->DATA.data();
    // Microseconds per quarter note, high byte first: 09 27 C0 gives 600000, or 100 beats per
    // minute.
    const uint32_t tempo = (d[0] << 16) | (d[1] << 8) | d[2];
    try {
        if (!TEMPOMAP.add(event->TICKS, tempo, event, DIVISION)) return 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    hl::midi::playback_engine().tempo_changed(*this);
    return 1;
}

// Changes ticks to the distance from the governing tempo entry and sets time to that entry's start
// in milliseconds. With an entry at 384, 480 comes back as 96. Before the first entry ticks stays
// as it is and the default tempo applies.
uint32_t CMIDIFILE::GETTEMPO(uint32_t &ticks, uint32_t *time) const {
    const hl::midi::TempoEntry *entry = TEMPOMAP.governing(ticks);
    if (!entry) {
        if (time) *time = 0;
        return DEFAULT_TEMPO;
    }
    ticks -= entry->TICKS;
    if (time) *time = entry->TIME;
    return entry->TEMPO;
}

uint32_t CMIDIFILE::TICKS2TIME(uint32_t ticks) const {
    if (ticks == NO_POSITION) return NO_POSITION;
    uint32_t start = 0;
    const uint32_t tempo = GETTEMPO(ticks, &start);
    // Exactly on an entry the stored start is the answer, and no division is needed.
    if (ticks == 0) return start;
    return DIVISION ? start + ticks_to_ms(tempo, ticks, DIVISION) : 0;
}

uint32_t CMIDIFILE::TIME2TICKS(uint32_t ms) const {
    uint32_t tempo = DEFAULT_TEMPO, base = 0;
    if (const hl::midi::TempoEntry *entry = TEMPOMAP.governing_time(ms)) {
        tempo = entry->TEMPO;
        base = entry->TICKS;
        ms -= entry->TIME;
    }
    if (DIVISION == 0) return base;
    if (tempo == 0) return 0;
    // At division 384 and tempo 600000 this is 0.64, so 100 ms past the entry is 64 ticks.
    const double ticks_per_ms = DIVISION * 1000.0 / tempo;
    return base + truncate(ms * ticks_per_ms);
}

uint32_t CMIDIFILE::TICKS2SEC(uint32_t ticks) const {
    uint32_t start = 0;
    const uint32_t tempo = GETTEMPO(ticks, &start);
    if (ticks == 0) return start / 1000;
    if (DIVISION == 0) return 0;
    // Tempo is in microseconds, hence the million. The entry's start and the rest are each cut to
    // whole seconds before they are added.
    return start / 1000 + truncate(static_cast<double>(tempo) * ticks / (DIVISION * 1000000.0));
}

uint16_t CMIDIFILE::GETSPEED(uint32_t ticks) const {
    const uint32_t tempo = GETTEMPO(ticks, nullptr);
    return tempo ? static_cast<uint16_t>(60000000u / tempo) : 0;
}

void CMIDIFILE::SETSPEED(uint16_t bpm, uint32_t ticks) {
    const hl::midi::EditLock edit;
    if (bpm == 0) return;
    // Speeds of 1 to 3 would need more than three bytes and are held at the largest tempo.
    const uint32_t tempo = std::min(60000000u / bpm, LARGEST_TEMPO);
    const uint8_t bytes[3] = {static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
                              static_cast<uint8_t>(tempo)};
    if (const hl::midi::TempoEntry *entry = TEMPOMAP.at(ticks)) {
        // Only the tempo's own three bytes change; bytes after them stay. Data
        // edited shorter since it was registered grows back to the three.
        std::vector<uint8_t> &data = entry->EVENT->LONGDATA->DATA;
        // Growing the data comes before any write, so a failed allocation leaves both the event
        // and the map unchanged.
        try {
            if (data.size() < sizeof bytes) data.resize(sizeof bytes);
        } catch (const std::bad_alloc &) {
            return;
        }
        std::copy(std::begin(bytes), std::end(bytes), data.begin());
        TEMPOMAP.set_tempo(*entry, tempo, DIVISION);
        hl::midi::playback_engine().tempo_changed(*this);
    } else if (CMIDITRACK *first = GETTRACK(0)) {
        // With no entry at this tick, a new event goes into the first track and is then
        // registered; a song without tracks is left alone.
        if (CMIDIEVENT *event = first->ADDLONGEVENT(ticks, 0x51, bytes, sizeof bytes)) ADDTEMPO(event);
    }
}

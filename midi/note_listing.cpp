// Listing the notes of a time range, one at a time, for drawing.
#include "midi/song.h"

namespace {

// Note-ons ending before the range that the backward walk passes before it stops.
constexpr int EARLIER_NOTES_BUDGET = 100;

}  // namespace

int16_t CMIDITRACK::SETNOTESFILTER(uint32_t start, uint32_t end) {
    LISTCURSOR = nullptr;
    FILTERSTART = start;
    FILTEREND = end;
    if (EVENTS.empty()) return 0;
    // Binary search over positions 1..count, moving one iterator between probes
    // so that the whole search walks the list a bounded number of times.
    uint32_t low = 1, high = EVENTCOUNT(), at = 1;
    auto probe = EVENTS.begin();
    while (low <= high) {
        const uint32_t middle = low + (high - low) / 2;
        for (; at < middle; ++at) ++probe;
        for (; at > middle; --at) --probe;
        auto note = probe;
        while (!note->ISNOTEON() && note != EVENTS.begin()) --note;
        if (!note->ISNOTEON()) {
            LISTCURSOR = &EVENTS.front();
            return 1;
        }
        if (note->GETENDTICKS() < start) {
            low = middle + 1;
        } else if (note->TICKS > end) {
            high = middle - 1;
        } else {
            int budget = EARLIER_NOTES_BUDGET;
            for (auto walk = note; walk != EVENTS.begin();) {
                --walk;
                if (!walk->ISNOTEON() || walk->GETENDTICKS() >= start) continue;
                if (budget-- == 0) {
                    LISTCURSOR = &*std::next(walk);
                    return 1;
                }
            }
            LISTCURSOR = &EVENTS.front();
            return 1;
        }
    }
    return 0;
}

CMIDIEVENT *CMIDITRACK::LISTNOTES() {
    for (CMIDIEVENT *event = LISTCURSOR; event; event = event->GETNEXT()) {
        if (!event->ISNOTEON()) continue;
        if (event->TICKS > FILTEREND) break;
        if (event->GETENDTICKS() > FILTERSTART) {
            LISTCURSOR = event->GETNEXT();
            return event;
        }
    }
    LISTCURSOR = nullptr;
    return nullptr;
}

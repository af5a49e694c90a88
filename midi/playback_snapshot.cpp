/*
 * Builds the state from which play can start in mid-song. Each track is walked from its beginning,
 * collecting messages other than notes until the first short event at or after the position.
 * Entries point into the event lists and copy output handles, so a change to either makes them
 * stale.
 */
#include "midi/playback_snapshot.h"

#include <algorithm>

#include "midi/song.h"

namespace hl::midi {
namespace {

bool is_note(const CMIDIEVENT &event) { return event.KIND() == 0x80 || event.KIND() == 0x90; }

CMIDIEVENT *first_short_event(CMIDIEVENT *event) {
    while (event && event->ISLONG()) event = event->GETNEXT();
    return event;
}

// Keeps the latest message per status and data 1, in the order of their last change.
void chase(StartSnapshot::Track &track, uint32_t message) {
    // Status and data 1 form the key, so 0x6407B0 and 0x4007B0 share an entry. Programs 5, 7, 5
    // leave 7, 5: the last change is sent last.
    const auto same = [message](uint32_t entry) { return (entry & 0xFFFF) == (message & 0xFFFF); };
    auto *end = track.chase.begin() + track.chase_count;
    if (auto *found = std::find_if(track.chase.begin(), end, same); found != end) {
        std::move(found + 1, end, found);
        *(end - 1) = message;
    } else if (track.chase_count < MAX_CHASE) {
        track.chase[track.chase_count++] = message;
    }
}

}  // namespace

uint32_t message_for_track(const CMIDIEVENT &event, int16_t track_channel) {
    uint32_t message = event.PACKED();
    // System messages carry no channel in their low four bits and pass unchanged.
    if (track_channel >= 0 && track_channel <= 15 && event.STATUS() < 0xF0)
        message = (message & ~0x0Fu) | static_cast<uint32_t>(track_channel);
    return message;
}

CMIDIEVENT *next_short_event(const CMIDIEVENT &event) { return first_short_event(event.GETNEXT()); }

void StartSnapshot::build(const CMIDIFILE &song, uint32_t p) {
    position = p;
    tracks.fill(Track{});
    for (uint16_t i = 0; i < MAX_PLAY_TRACKS; ++i) {
        const CMIDITRACK *track = song.GETTRACK(i);
        if (!track) break;
        Track &out = tracks[i];
        out.output = track->OUTPUT;
        for (CMIDIEVENT *event = first_short_event(track->GETFIRSTEVENT()); event; event = next_short_event(*event)) {
            if (!is_note(*event)) chase(out, message_for_track(*event, track->CHANNEL));
            if (p == FROM_FIRST_EVENT || event->TICKS >= p) {
                out.first = event;
                break;
            }
        }
    }
}

}  // namespace hl::midi

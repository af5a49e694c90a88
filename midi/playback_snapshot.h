// The start snapshot: for a start position, each track's first event to play
// and the messages that bring its channel to the state it has there.
#pragma once

#include <array>
#include <cstdint>

class CMIDIEVENT;
class CMIDIFILE;

namespace hl::midi {

inline constexpr uint16_t MAX_PLAY_TRACKS = 128;
inline constexpr uint16_t MAX_CHASE = 64;
inline constexpr uint32_t NO_POSITION = 0xFFFFFFFE;  // the snapshot is invalid
inline constexpr uint32_t FROM_FIRST_EVENT = 0xFFFFFFFF;

// The message an event of a track sends: on the track's channel when it has one.
uint32_t message_for_track(const CMIDIEVENT &event, int16_t track_channel);

// The next short event after `event` in its list, or none.
CMIDIEVENT *next_short_event(const CMIDIEVENT &event);

struct StartSnapshot {
    struct Track {
        CMIDIEVENT *first = nullptr;
        std::array<uint32_t, MAX_CHASE> chase{};
        uint16_t chase_count = 0;
        uint16_t output = 0;
    };

    uint32_t position = NO_POSITION;
    std::array<Track, MAX_PLAY_TRACKS> tracks{};

    // Walks every track of `song` (at most MAX_PLAY_TRACKS) up to position p.
    void build(const CMIDIFILE &song, uint32_t p);
};

}  // namespace hl::midi

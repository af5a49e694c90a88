// Per track and note number, the note-ons without a note-off, in list order.
// It answers "the nearest earlier free note-on" in constant time for a note-off
// appended at the end of the list, which is how a file is read, so loading
// stays linear however many notes overlap. Any other change to the notes of the
// list makes it stale; it is rebuilt from the list the next time it is asked.
#pragma once

#include <array>
#include <vector>

#include "midi/song.h"

namespace hl::midi {

class PairingIndex {
public:
    // A note-on was appended at the end of the list.
    void appended(CMIDIEVENT *note_on) {
        if (valid_) open_[note_on->MESSAGE[1] & 0x7F].push_back(note_on);
    }
    // Takes the free note-on nearest to the end of `events` for `note`, or null.
    CMIDIEVENT *take(const EventList &events, uint8_t note) {
        if (!valid_) rebuild(events);
        auto &open = open_[note & 0x7F];
        if (open.empty()) return nullptr;
        CMIDIEVENT *note_on = open.back();
        open.pop_back();
        return note_on;
    }
    void invalidate();
    // Every free note-on, when the index knows them (else false); the index then holds none.
    bool take_all(std::vector<CMIDIEVENT *> &out);
    // Every free note-on is gone (unpaired note-ons were removed).
    void reset_empty();

private:
    void rebuild(const EventList &events);

    std::array<std::vector<CMIDIEVENT *>, 128> open_;
    bool valid_ = true;
};

}  // namespace hl::midi

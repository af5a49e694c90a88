#include "midi/note_pairing.h"

namespace hl::midi {

void PairingIndex::rebuild(const EventList &events) {
    for (auto &open : open_) open.clear();
    for (const CMIDIEVENT &event : events)
        if (event.ISNOTEON() && !event.NOTEOFF)
            open_[event.MESSAGE[1] & 0x7F].push_back(const_cast<CMIDIEVENT *>(&event));
    valid_ = true;
}

bool PairingIndex::take_all(std::vector<CMIDIEVENT *> &out) {
    if (!valid_) return false;
    for (auto &open : open_) {
        out.insert(out.end(), open.begin(), open.end());
        open.clear();
    }
    return true;
}

void PairingIndex::invalidate() {
    if (!valid_) return;
    valid_ = false;
    for (auto &open : open_) open.clear();
}

void PairingIndex::reset_empty() {
    for (auto &open : open_) open.clear();
    valid_ = true;
}

}  // namespace hl::midi

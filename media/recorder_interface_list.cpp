/*
 * Keeps the recording entries in a singly linked list, newest last, with one instance shared by
 * the HLREC exports. append does not look for duplicates, so a caller must try find first. remove
 * frees only the list record; the recorder it returns is the caller's to delete.
 */
#include "media/recorder_interface_list.h"

#include <new>

namespace hl::media {

RecordingInfo *RecordingList::find(uint16_t window, uint16_t id) const {
    for (RecordingInfo *record = head_; record; record = record->next) {
        if (record->window == window && record->id == id) return record;
    }
    return nullptr;
}

RecordingInfo *RecordingList::append(uint16_t window, uint16_t id, uint16_t recorder) {
    auto *record = new (std::nothrow) RecordingInfo{id, window, recorder, nullptr};
    if (!record) return nullptr;
    RecordingInfo **link = &head_;
    while (*link) link = &(*link)->next;
    *link = record;
    return record;
}

uint16_t RecordingList::remove(uint16_t window, uint16_t id) {
    // link addresses the pointer that leads to the record, head_ or a next field, so the first
    // record unlinks like the others.
    for (RecordingInfo **link = &head_; *link; link = &(*link)->next) {
        RecordingInfo *record = *link;
        if (record->window != window || record->id != id) continue;
        *link = record->next;
        const uint16_t recorder = record->recorder;
        delete record;
        return recorder;
    }
    return 0;
}

RecordingList &recording_list() {
    static RecordingList list;
    return list;
}

}  // namespace hl::media

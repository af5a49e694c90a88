// The recording information list: one record per (window, id) pair of the recorder
// interface, each holding the entry's recorder in the sound engine.
#pragma once

#include <cstdint>

namespace hl::media {

struct RecordingInfo {
    uint16_t id = 0;
    uint16_t window = 0;
    uint16_t recorder = 0;
    RecordingInfo *next = nullptr;
};

class RecordingList {
public:
    RecordingList() = default;
    RecordingList(const RecordingList &) = delete;
    RecordingList &operator=(const RecordingList &) = delete;

    // The record of the pair, or nullptr.
    RecordingInfo *find(uint16_t window, uint16_t id) const;
    // Appends a new record at the tail; nullptr when memory runs out.
    RecordingInfo *append(uint16_t window, uint16_t id, uint16_t recorder);
    // Unlinks and frees the record of the pair; returns its recorder, 0 when not found.
    uint16_t remove(uint16_t window, uint16_t id);

private:
    RecordingInfo *head_ = nullptr;
};

// The list shared by every caller of the library.
RecordingList &recording_list();

}  // namespace hl::media

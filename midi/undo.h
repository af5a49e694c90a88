// One undoable step: the additions and deletions made between PREPAREUNDOBUFFER
// and FINISHUNDOBUFFER. Applying an entry exchanges its two events, so the
// same entry serves undo and redo.
#pragma once

#include <string>
#include <vector>

class CMIDIEVENT;
class CMIDIFILE;
class CMIDITRACK;

namespace hl::midi {

struct UndoEntry {
    CMIDIEVENT *OUTSIDE = nullptr;  // out of its list, owned by this entry
    CMIDIEVENT *INSIDE = nullptr;   // in its list
    CMIDITRACK *TRACK = nullptr;
};

struct UndoRecord {
    std::vector<UndoEntry> ENTRIES;  // in the order the changes were made
    std::string DESCRIPTION;
    CMIDIFILE *SONG = nullptr;
};

}  // namespace hl::midi

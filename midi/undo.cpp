// The undo history of a song: bounded, with redo and ready-made menu texts.
#include "midi/undo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

#include "midi/playback_link.h"
#include "midi/song.h"

using hl::midi::UndoEntry;
using hl::midi::UndoRecord;

namespace {

// Descriptions are cut so that the text, with its shortcut, fits 68 bytes.
constexpr int MENU_TEXT_SIZE = 68;
// The longest case fills the buffer exactly: "&Undo (" takes 7, the description 52, ")" 1, the tab
// 1, "Ctrl+Z" 6 and the terminating zero 1, 68 in all.
constexpr int DESCRIPTION_MAX = 52;

// At most `size` bytes, the rest zero-filled, no terminator when the text does
// not fit: what the menus of the platform expect.
void copy_menu_text(char *buffer, uint16_t size, const char *text) {
    if (buffer && size) std::strncpy(buffer, text, size);
}

void menu_text(char *buffer, uint16_t size, const char *verb, const char *shortcut, const UndoRecord *record) {
    char text[MENU_TEXT_SIZE];
    std::snprintf(text, sizeof text, "&%s\t%s", verb, shortcut);
    copy_menu_text(buffer, size, text);
    // Without a record the plain text already copied stands; otherwise the one with the
    // description replaces it.
    if (!record) return;
    std::snprintf(text, sizeof text, "&%s (%.*s)\t%s", verb, DESCRIPTION_MAX, record->DESCRIPTION.c_str(), shortcut);
    copy_menu_text(buffer, size, text);
}

// Each event has one owner, so each is named once here.
void destroy_events(const std::vector<CMIDIEVENT *> &events) {
    for (CMIDIEVENT *event : events) delete event;
}

}  // namespace

// Drops the record's references and adds to owned the events that are out of their lists; an event
// with just INSIDE set belongs to its track and stays there. Deleting is left to the caller, so
// that several records can be released before any event is freed.
std::vector<CMIDIEVENT *> CMIDIFILE::release_record(UndoRecord &record, std::vector<CMIDIEVENT *> owned) {
    for (UndoEntry &entry : record.ENTRIES) {
        if (entry.OUTSIDE && !entry.INSIDE) owned.push_back(entry.OUTSIDE);
        for (CMIDIEVENT *event : {entry.OUTSIDE, entry.INSIDE})
            if (event) event->UNDOREFS--;
    }
    record.ENTRIES.clear();
    return owned;
}

// If the entry cannot be stored, the event stays in the track but undo will not remove it.
void CMIDIFILE::record_addition(CMIDIEVENT *event) {
    if (!PENDINGUNDO) return;
    try {
        PENDINGUNDO->ENTRIES.push_back({nullptr, event, event->TRACK});
        event->UNDOREFS++;
    } catch (const std::bad_alloc &) {}
}

// True hands the event to the undo entry; false, with no open step or no memory, leaves it with
// the caller.
bool CMIDIFILE::record_deletion(CMIDIEVENT *event) {
    if (!PENDINGUNDO) return false;
    try {
        PENDINGUNDO->ENTRIES.push_back({event, nullptr, event->TRACK});
    } catch (const std::bad_alloc &) {
        return false;
    }
    event->UNDOREFS++;
    return true;
}

void CMIDIFILE::forget_undo_references(const CMIDIEVENT *event) {
    auto forget = [event](UndoRecord &record) {
        // An event added in one step and deleted in a later one appears in two records, so each is
        // searched; entries left with no event are dropped.
        std::erase_if(record.ENTRIES, [event](UndoEntry &entry) {
            if (entry.OUTSIDE == event) entry.OUTSIDE = nullptr;
            if (entry.INSIDE == event) entry.INSIDE = nullptr;
            return !entry.OUTSIDE && !entry.INSIDE;
        });
    };
    for (auto &record : UNDOHISTORY) forget(*record);
    if (PENDINGUNDO) forget(*PENDINGUNDO);
    const_cast<CMIDIEVENT *>(event)->UNDOREFS = 0;
}

void CMIDIFILE::forget_undo_track(const CMIDITRACK *track) {
    std::vector<CMIDIEVENT *> owned;
    auto forget = [&](UndoRecord &record) {
        UndoRecord of_track;
        std::erase_if(record.ENTRIES, [&](UndoEntry &entry) {
            if (entry.TRACK != track) return false;
            of_track.ENTRIES.push_back(entry);
            return true;
        });
        owned = release_record(of_track, std::move(owned));
    };
    for (auto &record : UNDOHISTORY) forget(*record);
    if (PENDINGUNDO) forget(*PENDINGUNDO);
    destroy_events(owned);
}

void CMIDIFILE::destroy_undo_history() {
    std::vector<CMIDIEVENT *> owned;
    for (auto &record : UNDOHISTORY) owned = release_record(*record, std::move(owned));
    if (PENDINGUNDO) owned = release_record(*PENDINGUNDO, std::move(owned));
    UNDOHISTORY.clear();
    PENDINGUNDO.reset();
    destroy_events(owned);
}

int16_t CMIDIFILE::PREPAREUNDOBUFFER(const char *description) {
    // Only the outermost call opens a record; nested calls share it and their descriptions are
    // ignored. On failure the count stays 0.
    if (UNDONESTING == 0) {
        try {
            auto record = std::make_unique<UndoRecord>();
            record->DESCRIPTION = description ? description : "";
            record->SONG = this;
            PENDINGUNDO = std::move(record);
        } catch (const std::bad_alloc &) {
            return 0;
        }
    }
    UNDONESTING++;
    return 1;
}

int16_t CMIDIFILE::FINISHUNDOBUFFER() {
    const hl::midi::EditLock edit;
    if (UNDONESTING == 0 || --UNDONESTING != 0) return 1;
    std::vector<CMIDIEVENT *> owned;
    const std::size_t keep = static_cast<std::size_t>(UNDOPOSITION + 1);
    for (std::size_t i = keep; i < UNDOHISTORY.size(); ++i) owned = release_record(*UNDOHISTORY[i], std::move(owned));
    UNDOHISTORY.resize(std::min(keep, UNDOHISTORY.size()));
    UNDOHISTORY.push_back(std::move(PENDINGUNDO));
    std::size_t trim = 0;
    while (UNDOHISTORY.size() - trim > 0 && UNDOHISTORY.size() - trim >= UNDOLIMIT)
        owned = release_record(*UNDOHISTORY[trim++], std::move(owned));
    UNDOHISTORY.erase(UNDOHISTORY.begin(), UNDOHISTORY.begin() + static_cast<std::ptrdiff_t>(trim));
    UNDOPOSITION = static_cast<int16_t>(static_cast<int>(UNDOHISTORY.size()) - 1);
    destroy_events(owned);
    return 1;
}

bool CMIDIFILE::apply(UndoRecord &record, bool backwards) {
    std::vector<UndoEntry> &entries = record.ENTRIES;
    // An event named by several entries (added, then deleted, in one step) ends where
    // the entry applied last puts it: undo goes through the record backwards, redo
    // forwards. An event is this record's to move when it is in its list or one of
    // the record's entries owns it; one already out and owned elsewhere stays put.
    struct Fate {
        std::size_t decisive = 0;
        bool ours = false;
    };
    std::unordered_map<CMIDIEVENT *, Fate> fates;
    std::vector<CMIDIEVENT *> note_offs;
    try {  // all the memory first, so that a record is applied whole or not at all
        note_offs.reserve(entries.size());
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::size_t i = backwards ? entries.size() - 1 - k : k;
            const UndoEntry &entry = entries[i];
            for (CMIDIEVENT *event : {entry.OUTSIDE, entry.INSIDE}) {
                if (!event) continue;
                Fate &fate = fates[event];
                fate.decisive = i;
                fate.ours = fate.ours || event->ISINLIST() || (event == entry.OUTSIDE && !entry.INSIDE);
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    const auto decides = [&](std::size_t i, CMIDIEVENT *event) { return event && fates[event].decisive == i; };
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (decides(i, entries[i].INSIDE) && entries[i].INSIDE->ISINLIST()) entries[i].INSIDE->REMOVEFROMLIST();
    // Notes come back before the note-offs that end them, and note-offs in time
    // order, so that each pairs with its note-on whatever order they left in.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CMIDIEVENT *event = entries[i].OUTSIDE;
        if (!decides(i, event) || !fates[event].ours || event->ISINLIST()) continue;
        if (event->ISNOTEOFF())
            note_offs.push_back(event);
        else
            event->INSERTINTOLIST();
    }
    std::stable_sort(note_offs.begin(), note_offs.end(),
                     [](const CMIDIEVENT *a, const CMIDIEVENT *b) { return a->TICKS < b->TICKS; });
    for (CMIDIEVENT *note_off : note_offs) note_off->INSERTINTOLIST();
    // Every event has one owner: its list, or the one entry that names it as its only,
    // outside event. The exchange keeps that, except where the deciding entry could
    // not do its part: a note-off without its note-on stays out and stays the entry's,
    // and an event that someone else had already taken out stays theirs.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        UndoEntry &entry = entries[i];
        CMIDIEVENT *event = entry.OUTSIDE ? entry.OUTSIDE : entry.INSIDE;
        if (!entry.INSIDE != !entry.OUTSIDE && decides(i, event) && !event->ISINLIST()) {
            const bool owns = entry.OUTSIDE != nullptr;
            if (owns == fates[event].ours) continue;  // stays as it is
        }
        std::swap(entry.OUTSIDE, entry.INSIDE);
    }
    return true;
}

int16_t CMIDIFILE::UNDO() {
    const hl::midi::EditLock edit;
    if (UNDOPOSITION < 0) return 0;
    if (!apply(*UNDOHISTORY[static_cast<std::size_t>(UNDOPOSITION)], true)) return 0;
    UNDOPOSITION--;
    return 1;
}

int16_t CMIDIFILE::REDO() {
    const hl::midi::EditLock edit;
    const auto next = static_cast<std::size_t>(UNDOPOSITION + 1);
    if (next >= UNDOHISTORY.size()) return 0;
    if (!apply(*UNDOHISTORY[next], false)) return 0;
    UNDOPOSITION++;
    return 1;
}

// The buffer gets a menu text even when the result is 0, then without a description.
int16_t CMIDIFILE::CANUNDO(char *buffer, uint16_t size) const {
    const UndoRecord *record = UNDOPOSITION >= 0 ? UNDOHISTORY[static_cast<std::size_t>(UNDOPOSITION)].get() : nullptr;
    menu_text(buffer, size, "Undo", "Ctrl+Z", record);
    return record ? 1 : 0;
}

int16_t CMIDIFILE::CANREDO(char *buffer, uint16_t size) const {
    const auto next = static_cast<std::size_t>(UNDOPOSITION + 1);
    const UndoRecord *record = next < UNDOHISTORY.size() ? UNDOHISTORY[next].get() : nullptr;
    menu_text(buffer, size, "Redo", "Ctrl+A", record);
    return record ? 1 : 0;
}

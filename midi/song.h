// The editable in-memory model of a Standard MIDI File: a song (CMIDIFILE) owns
// tracks (CMIDITRACK), a track owns its events (CMIDIEVENT) in tick order.
// Members are upper case because they are the library's exported interface.
// Results are 1 for success and 0 for failure; no exception leaves a member.
// Needs C++20: events are freed through a destroying operator delete, into their song's pool.
#pragma once

#include <boost/intrusive/list.hpp>

#include <cstdint>
#include <list>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "midi/load_progress.h"
#include "midi/tempo_map.h"

#include "common/api.h"

class CMIDIFILE;
class CMIDITRACK;
class CMIDIEVENT;

namespace hl::midi {
struct UndoRecord;
class PairingIndex;
class EventPool;
}  // namespace hl::midi

// The data of a long (meta) event.
struct HL_API LongData {
    uint8_t TYPE = 0;           // meta-event type
    std::vector<uint8_t> DATA;  // its bytes; the length is DATA.size()
    uint32_t LENGTH() const { return static_cast<uint32_t>(DATA.size()); }
};

// An event is its own list node, so it leaves and rejoins its track's list in
// constant time. safe_link makes "in the list" a question the node can answer.
using EventHook = boost::intrusive::list_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>>;

class HL_API CMIDIEVENT {
public:
    // An event made here lives on the heap; the tracks make theirs in their song's pool.
    explicit CMIDIEVENT(CMIDITRACK *track) : TRACK(track) {}
    ~CMIDIEVENT();
    CMIDIEVENT(const CMIDIEVENT &) = delete;
    CMIDIEVENT &operator=(const CMIDIEVENT &) = delete;
    // Any event is deleted on its own, whichever memory it came from.
    static void operator delete(CMIDIEVENT *event, std::destroying_delete_t);

    uint32_t TICKS = 0;
    uint8_t MESSAGE[4] = {0, 0, 0, 0};  // short event: status, data 1, data 2, 0
    uint8_t LENGTH = 0;                 // short event: 2 or 3 message bytes; 0: long event

private:
    // Here, beside the small fields, so that an event fills one cache line.
    bool POOLED = false;    // its memory is a slot of its song's pool, else the heap
    uint16_t UNDOREFS = 0;  // undo entries that name this event

public:
    std::unique_ptr<LongData> LONGDATA;  // long event only
    CMIDITRACK *TRACK;
    EventHook NODE;                 // linked while the event is in its track's list
    CMIDIEVENT *NOTEOFF = nullptr;  // on a note-on: its paired note-off

    // Kinds. Only short events are notes, controllers or programs.
    bool ISLONG() const { return LENGTH == 0; }
    uint8_t STATUS() const { return MESSAGE[0]; }
    uint8_t KIND() const { return MESSAGE[0] & 0xF0; }
    bool ISNOTEON() const { return !ISLONG() && KIND() == 0x90 && MESSAGE[2] != 0; }
    bool ISNOTEOFF() const { return !ISLONG() && (KIND() == 0x80 || (KIND() == 0x90 && MESSAGE[2] == 0)); }
    bool ISCONTROLLER(uint8_t number) const { return !ISLONG() && KIND() == 0xB0 && MESSAGE[1] == number; }
    bool ISINLIST() const { return NODE.is_linked(); }
    // The message in the platform's packed form: status in the low byte.
    uint32_t PACKED() const { return MESSAGE[0] | (MESSAGE[1] << 8) | (MESSAGE[2] << 16); }

    CMIDIEVENT *GETNEXT() const;
    CMIDIEVENT *GETPREV() const;
    uint32_t GETTIME() const;
    uint32_t GETENDTICKS() const;
    uint32_t GETENDTIME() const;
    uint32_t GETLENGTHINTICKS() const;
    uint32_t GETLENGTH() const;
    // Writes the name of the event's kind, cut to `size` bytes with a terminating zero.
    void GETSTATUSNAME(char *buffer, uint16_t size) const;
    void SETDATA1(uint8_t value);
    void SETDATA2(uint8_t value);
    void SETCHANNEL(uint8_t channel);

    // Editing.
    void SETTICKS(uint32_t ticks);
    void CHANGELONGDATA(const uint8_t *data, uint32_t length);
    void REMOVEFROMLIST();
    void INSERTINTOLIST();
    void DELETE();

private:
    friend class CMIDITRACK;
    friend class CMIDIFILE;
    // An event of `track` in its song's pool; null without memory.
    static CMIDIEVENT *make(CMIDITRACK *track);
    CMIDIEVENT *NOTEON = nullptr;  // on a paired note-off: its note-on
};

using EventList =
    boost::intrusive::list<CMIDIEVENT, boost::intrusive::member_hook<CMIDIEVENT, EventHook, &CMIDIEVENT::NODE>>;

class HL_API CMIDITRACK {
public:
    explicit CMIDITRACK(CMIDIFILE *song);
    ~CMIDITRACK();
    CMIDITRACK(const CMIDITRACK &) = delete;
    CMIDITRACK &operator=(const CMIDITRACK &) = delete;

    std::string TEXT, COPYRIGHT, NAME, INSTRUMENT, LYRIC, BANKNAME;
    uint16_t BANKNUMBER = 0;
    uint16_t AUDIBLE = 1;
    uint32_t FILTERSTART = 0, FILTEREND = 0;
    CMIDIEVENT *LISTCURSOR = nullptr;
    CMIDIFILE *SONG;
    int16_t CHANNEL = -1;  // -1 no note-on yet, 0..15, -2 mixed
    int16_t DEVICE = -1;   // -1: the MIDI mapper
    uint16_t OUTPUT = 0;   // open output while the song plays
    uint16_t VOLUME = 127;
    uint16_t SOLO = 0;
    uint16_t MUTE = 0;
    uint16_t CURRENTVOLUME = 127;
    CMIDIEVENT *TEXTEVENT = nullptr, *NAMEEVENT = nullptr, *PROGRAMEVENT = nullptr, *VOLUMEEVENT = nullptr,
               *BANKINFOEVENT = nullptr;

    CMIDIEVENT *ADDSHORTEVENT(uint32_t ticks, uint16_t kind, uint16_t channel, uint16_t data1, uint16_t data2,
                              uint16_t data_bytes);
    CMIDIEVENT *ADDLONGEVENT(uint32_t ticks, uint8_t type, const uint8_t *data, uint16_t length);
    // As ADDLONGEVENT, for data of any length the file may carry.
    CMIDIEVENT *ADDLONGEVENT32(uint32_t ticks, uint8_t type, const uint8_t *data, uint32_t length);
    CMIDIEVENT *GETFIRSTEVENT() const;
    CMIDIEVENT *GETLASTEVENT() const;
    uint32_t EVENTCOUNT() const { return static_cast<uint32_t>(EVENTS.size()); }
    void TESTFORMATCHINGNOTES();

    int16_t INSERTHOLE(uint32_t from, uint32_t length);
    int16_t DELETEHOLE(uint32_t from, uint32_t to);

    // Properties.
    void SETTEXT(const char *text);
    void SETTRACKNAME(const char *name);
    uint16_t GETDEVPROGRAM() const;
    void SETDEVPROGRAM(uint16_t program);
    uint16_t GETVOLUME() const;
    void SETVOLUME(uint16_t volume, int16_t at_song_position);
    void SETSOLO(int16_t flag);
    void SETMUTE(int16_t flag);
    int16_t GETDEVICE() const;
    void SETDEVICE(int16_t device, int16_t write_bank_info);
    // Bank names are cut to BANKNAMEMAX characters, so that GETSELECTEDBANK's
    // buffer of BANKNAMEMAX + 1 bytes always holds one.
    static constexpr std::size_t BANKNAMEMAX = 127;
    int16_t SELECTBANK(const char *name, uint16_t number);
    int16_t GETSELECTEDBANK(char *name, uint16_t *number) const;

    // Note listing.
    int16_t SETNOTESFILTER(uint32_t start, uint32_t end);
    CMIDIEVENT *LISTNOTES();

private:
    friend class CMIDIEVENT;
    friend class CMIDIFILE;

    // Places `event` by the shared rules; a note-off at the ticks of the event
    // found walking back goes before it.
    void insert_sorted(CMIDIEVENT *event);
    // A note event was placed: keeps the pairing index right or marks it stale.
    void note_placed(CMIDIEVENT *event, bool playing_load);
    // Pairs a note-off already in the list with the nearest earlier free note-on.
    bool pair_note_off(CMIDIEVENT *note_off);
    // Unlinks and destroys an event that no undo entry owns.
    void destroy_event(CMIDIEVENT *event);
    // Clears every link of this track to an event that is being destroyed.
    void forget_event(const CMIDIEVENT *event);
    void note_list_changed();
    CMIDIEVENT *add_long(uint32_t ticks, uint8_t type, const uint8_t *data, uint32_t length, bool read_properties);
    hl::midi::PairingIndex &pairing();
    void write_bank_info();
    void read_bank_info(const CMIDIEVENT &event);
    void set_long_property(std::string &field, CMIDIEVENT *&link, uint8_t type, const char *text);
    uint8_t property_channel() const;

    EventList EVENTS;
    std::unique_ptr<hl::midi::PairingIndex> PAIRING;
    bool DYING = false;
};

namespace hl::platform {
class FileReplacement;
}

// What the last LOADFILE read and did not keep, and where it stopped early.
struct MidiLoadReport {
    uint32_t SYSEXDROPPED = 0;   // system-exclusive messages: the song keeps none
    bool FOREIGNCHUNK = false;   // reading stopped at a chunk that is not a track:
    char FOREIGNID[4] = {};      //   its four id bytes
    uint32_t FOREIGNOFFSET = 0;  //   and the offset of its first byte in the file
};

class HL_API CMIDIFILE {
public:
    CMIDIFILE();
    ~CMIDIFILE();
    CMIDIFILE(const CMIDIFILE &) = delete;
    CMIDIFILE &operator=(const CMIDIFILE &) = delete;

    std::string FILENAME;
    hl::midi::TempoMap TEMPOMAP;
    int16_t FORMAT = 0;
    int16_t TRACKCOUNT = 0;
    uint16_t DIVISION = 384;
    int16_t DENOMINATOR = 4;
    int16_t BEATSPERBAR = 4;
    int16_t CLOCKSPERCLICK = 24;
    int16_t NOTES32PERQUARTER = 96;
    int16_t UNDOPOSITION = -1;
    uint16_t UNDOLIMIT = 30;
    uint16_t UNDONESTING = 0;
    int16_t OUTDEVICE = 0;
    uint16_t TIMEFORMAT = 1;  // 0: minutes text, 1: bar text
    MidiLoadReport LOADREPORT;

    // Tracks.
    CMIDITRACK *GETTRACK(uint16_t index) const;
    CMIDITRACK *INSERTNEWTRACK();
    int16_t DELETETRACK(CMIDITRACK *track);
    int16_t NEWFILEINIT(uint16_t denominator, uint16_t beats_per_bar, uint16_t division);
    void TESTFORMATCHINGNOTES();
    uint32_t GETSONGLENGTH() const;
    void SETOUTDEVICE(int16_t device, int16_t all);

    // Files.
    int16_t LOADFILE(const void *source, uint32_t size, int16_t memory);
    int16_t SAVEFILE(const char *file_name);
    // Writes the file into `file` (a replacement or standard output), leaving the commit to the caller.
    int16_t SAVEFILE(hl::platform::FileReplacement &file) const;

    // Tempo and time.
    int16_t ADDTEMPO(CMIDIEVENT *event);
    uint32_t GETTEMPO(uint32_t &ticks, uint32_t *time) const;
    uint32_t TICKS2TIME(uint32_t ticks) const;
    uint32_t TIME2TICKS(uint32_t ms) const;
    uint32_t TICKS2SEC(uint32_t ticks) const;
    uint16_t GETSPEED(uint32_t ticks) const;
    void SETSPEED(uint16_t bpm, uint32_t ticks);
    // Writes the time text, cut to `size` bytes with a terminating zero.
    void GETTIMESTRING(uint32_t value, char *buffer, uint16_t size) const;
    uint32_t GETTIMEFROMSTRING(const char *text) const;

    // Holes and undo.
    int16_t INSERTHOLE(uint32_t from, uint32_t length);
    int16_t DELETEHOLE(uint32_t from, uint32_t to);
    int16_t PREPAREUNDOBUFFER(const char *description);
    int16_t FINISHUNDOBUFFER();
    int16_t UNDO();
    int16_t REDO();
    int16_t CANUNDO(char *buffer, uint16_t size) const;
    int16_t CANREDO(char *buffer, uint16_t size) const;
    uint16_t UNDOCOUNT() const { return static_cast<uint16_t>(UNDOHISTORY.size()); }

    // Playback (one song at a time for the library). Ticks of 0xFFFFFFFF as the
    // right mark: none. The notify window gets WM_TIMER with wParam 0 (position),
    // 1 (ended) or 2 (paused).
    int16_t PLAYSONG(uint16_t notify_window, uint32_t start, uint32_t left_mark, uint32_t right_mark, uint16_t repeat);
    int16_t ISPLAYING() const;
    uint32_t GETSONGPOINTER() const;
    uint32_t MIDIGETLASTPOS() const;
    void SETLEFTMARK(uint32_t ticks);
    void SETRIGHTMARK(uint32_t ticks);
    // Plays one note on its own output, dispatching the caller's messages meanwhile.
    int16_t PLAYONENOTE(int16_t device, uint16_t channel, uint16_t program, uint16_t note, uint16_t velocity,
                        uint16_t duration_ms);

private:
    friend class CMIDIEVENT;
    friend class CMIDITRACK;

    // Undo bookkeeping used by the event and track operations.
    void record_addition(CMIDIEVENT *event);
    bool record_deletion(CMIDIEVENT *event);
    void forget_undo_references(const CMIDIEVENT *event);
    void forget_undo_track(const CMIDITRACK *track);
    // Undoes (backwards) or redoes one record; false, with nothing changed, without memory.
    bool apply(hl::midi::UndoRecord &record, bool backwards);
    // Destroys every record and the events they own.
    void destroy_undo_history();
    // Releases a record's references; returns the events it owned, to be
    // destroyed once no entry of the record names them.
    static std::vector<CMIDIEVENT *> release_record(hl::midi::UndoRecord &record, std::vector<CMIDIEVENT *> owned);

    // The song's events; made at the first event, destroyed after them.
    hl::midi::EventPool &event_pool() { return EVENTPOOL ? *EVENTPOOL : make_event_pool(); }
    hl::midi::EventPool &make_event_pool();
    std::unique_ptr<hl::midi::EventPool> EVENTPOOL;
    bool LOADING = false;  // LOADFILE runs
    std::list<std::unique_ptr<CMIDITRACK>> TRACKS;
    std::vector<std::unique_ptr<hl::midi::UndoRecord>> UNDOHISTORY;
    std::unique_ptr<hl::midi::UndoRecord> PENDINGUNDO;
};

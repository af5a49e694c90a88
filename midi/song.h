/** \file
 * The editable in-memory model of a Standard MIDI File: a song (CMIDIFILE) owns
 * tracks (CMIDITRACK), a track owns its events (CMIDIEVENT) in tick order.
 * Members are upper case because they are the library's exported interface.
 * Results are 1 for success and 0 for failure; no exception leaves a member.
 * Needs C++20: events are freed through a destroying operator delete, into their song's pool.
 *
 * Threads: every member runs on the song owner's thread (the one that dispatches its window
 * messages). Members that change what the playback tick reads take the engine's lock
 * (playback_control.h), so an edit of the song that plays is seen whole or not at all.
 */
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

/** The data of a long (meta) event. */
struct HL_API LongData {
    uint8_t TYPE = 0;           ///< meta-event type (0x51 tempo, 0x58 time signature, 1..5 texts, ...)
    std::vector<uint8_t> DATA;  ///< its bytes; the length is DATA.size()
    /** The number of data bytes. */
    uint32_t LENGTH() const { return static_cast<uint32_t>(DATA.size()); }
};

/** An event is its own list node, so it leaves and rejoins its track's list in
 * constant time. safe_link makes "in the list" a question the node can answer. */
using EventHook = boost::intrusive::list_member_hook<boost::intrusive::link_mode<boost::intrusive::safe_link>>;

/** One event of a track: a short (channel) message or a long (meta) event, at a tick.
 * Events are made by CMIDITRACK::ADDSHORTEVENT and CMIDITRACK::ADDLONGEVENT, and owned by their
 * track while in its list; an event taken out of its list (REMOVEFROMLIST) is the caller's. */
class HL_API CMIDIEVENT {
public:
    /** An event of `track`, in no list. An event made here lives on the heap; the tracks make
     * theirs in their song's pool. */
    explicit CMIDIEVENT(CMIDITRACK *track) : TRACK(track) {}
    /** Leaves its list, drops the track's and the tempo map's links to it and any undo entry
     * that names it (a tempo event's tempo goes with it). */
    ~CMIDIEVENT();
    CMIDIEVENT(const CMIDIEVENT &) = delete;
    CMIDIEVENT &operator=(const CMIDIEVENT &) = delete;
    /** Any event is deleted on its own, whichever memory it came from (heap or song pool). */
    static void operator delete(CMIDIEVENT *event, std::destroying_delete_t);

    uint32_t TICKS = 0;                 ///< position from the start of the song, in ticks
    uint8_t MESSAGE[4] = {0, 0, 0, 0};  ///< short event: status, data 1, data 2, 0
    uint8_t LENGTH = 0;                 ///< short event: 2 or 3 message bytes; 0: long event

private:
    // Here, beside the small fields, so that an event fills one cache line.
    bool POOLED = false;    // its memory is a slot of its song's pool, else the heap
    uint16_t UNDOREFS = 0;  // undo entries that name this event

public:
    std::unique_ptr<LongData> LONGDATA;  ///< long event only
    CMIDITRACK *TRACK;                   ///< the track the event belongs to
    EventHook NODE;                      ///< linked while the event is in its track's list
    CMIDIEVENT *NOTEOFF = nullptr;       ///< on a note-on: its paired note-off

    /** \name Kinds
     * Only short events are notes, controllers or programs; a note-on of velocity 0 is a
     * note-off. */
    /** @{ */
    /** True for a long (meta) event. */
    bool ISLONG() const { return LENGTH == 0; }
    /** The status byte, channel included. */
    uint8_t STATUS() const { return MESSAGE[0]; }
    /** The status without its channel (0x80 note-off ... 0xE0 pitch bend). */
    uint8_t KIND() const { return MESSAGE[0] & 0xF0; }
    /** A note-on of nonzero velocity. */
    bool ISNOTEON() const { return !ISLONG() && KIND() == 0x90 && MESSAGE[2] != 0; }
    /** A note-off, or a note-on of velocity 0. */
    bool ISNOTEOFF() const { return !ISLONG() && (KIND() == 0x80 || (KIND() == 0x90 && MESSAGE[2] == 0)); }
    /** A control change of controller `number`. */
    bool ISCONTROLLER(uint8_t number) const { return !ISLONG() && KIND() == 0xB0 && MESSAGE[1] == number; }
    /** True while the event is in its track's list. */
    bool ISINLIST() const { return NODE.is_linked(); }
    /** @} */
    /** The message in the platform's packed form: status in the low byte. */
    uint32_t PACKED() const { return MESSAGE[0] | (MESSAGE[1] << 8) | (MESSAGE[2] << 16); }

    /** The next event of its track's list; null at the end or when not in a list. */
    CMIDIEVENT *GETNEXT() const;
    /** The previous event of its track's list; null at the start or when not in a list. */
    CMIDIEVENT *GETPREV() const;
    /** Its position in milliseconds from the start of the song, by the song's tempo map. */
    uint32_t GETTIME() const;
    /** A paired note-on: its note-off's ticks; any other event: its ticks + 1. */
    uint32_t GETENDTICKS() const;
    /** A paired note-on: its note-off's time in ms; any other event: its time + 1. */
    uint32_t GETENDTIME() const;
    /** A paired note-on: the ticks to its note-off; any other event: 1. */
    uint32_t GETLENGTHINTICKS() const;
    /** A paired note-on: the milliseconds to its note-off; any other event: 1. */
    uint32_t GETLENGTH() const;
    /** Writes the name of a channel message's kind ("NoteOff", "NoteOn", "Pressure", "Parameter",
     * "Program", "Channelpressure", "PitchBend"), cut to `size` bytes with a terminating zero.
     * Writes nothing for a long or system event, a null buffer or size 0. */
    void GETSTATUSNAME(char *buffer, uint16_t size) const;
    /** Sets data byte 1 (a note's number, a controller's number, a program). */
    void SETDATA1(uint8_t value);
    /** Sets data byte 2 (a note's velocity, a controller's value); a note-on set to velocity 0
     * becomes a note-off. */
    void SETDATA2(uint8_t value);
    /** Sets the channel (its low 4 bits) of the status byte. */
    void SETCHANNEL(uint8_t channel);

    /** \name Editing
     * Each takes the engine's lock; a cursor of the playback that waits for a moved or removed
     * event goes on to the next one, so that the event is never heard twice. */
    /** @{ */
    /** Moves the event to `ticks`, keeping its list in tick order. */
    void SETTICKS(uint32_t ticks);
    /** Replaces a long event's data by the `length` bytes at `data`; nothing for a short event,
     * or when memory runs out. The track's text fields are not read again. */
    void CHANGELONGDATA(const uint8_t *data, uint32_t length);
    /** Takes the event out of its track's list, unpairing it from its note; it is then the
     * caller's. Nothing when it is not in a list. */
    void REMOVEFROMLIST();
    /** Puts the event back into its track's list at its ticks. A note-off pairs with the nearest
     * earlier free note-on of its note, and stays out when there is none. */
    void INSERTINTOLIST();
    /** Takes the event out and deletes it; while an undo step is being recorded
     * (CMIDIFILE::PREPAREUNDOBUFFER) the step keeps it instead, so that UNDO can put it back.
     * The event must not be used afterwards. */
    void DELETE();
    /** @} */

private:
    friend class CMIDITRACK;
    friend class CMIDIFILE;
    // An event of `track` in its song's pool; null without memory.
    static CMIDIEVENT *make(CMIDITRACK *track);
    CMIDIEVENT *NOTEON = nullptr;  // on a paired note-off: its note-on
};

/** A track's events in tick order, linked through their own NODE. */
using EventList =
    boost::intrusive::list<CMIDIEVENT, boost::intrusive::member_hook<CMIDIEVENT, EventHook, &CMIDIEVENT::NODE>>;

/** A track of a song: its events in tick order, and the properties that its tick-0 events
 * carry (texts, name, program, volume, bank). */
class HL_API CMIDITRACK {
public:
    /** An empty track of `song`; CMIDIFILE::INSERTNEWTRACK makes and lists one. */
    explicit CMIDITRACK(CMIDIFILE *song);
    /** Deletes the track's events. */
    ~CMIDITRACK();
    CMIDITRACK(const CMIDITRACK &) = delete;
    CMIDITRACK &operator=(const CMIDITRACK &) = delete;

    /** \name Texts */
    /** @{ */
    /** The last text (meta type 1), copyright (2), track name (3), instrument (4) and lyric (5)
     * added to the track, and the bank name of SELECTBANK or of the bank-info event (type 13). */
    std::string TEXT, COPYRIGHT, NAME, INSTRUMENT, LYRIC, BANKNAME;
    /** @} */
    uint16_t BANKNUMBER = 0;  ///< the bank of the tick-0 bank select (controller 0)
    uint16_t AUDIBLE = 1;     ///< 0 while muted or another track is solo: the tick sends nothing
    /** \name Note listing range */
    /** @{ */
    /** The range in ticks of SETNOTESFILTER, which LISTNOTES walks. */
    uint32_t FILTERSTART = 0, FILTEREND = 0;
    /** @} */
    CMIDIEVENT *LISTCURSOR = nullptr;  ///< where LISTNOTES goes on; null when done
    CMIDIFILE *SONG;                   ///< the song that owns the track
    int16_t CHANNEL = -1;              ///< -1 no note-on yet, 0..15, -2 mixed
    int16_t DEVICE = -1;               ///< -1: the MIDI mapper; else an output device number
    uint16_t OUTPUT = 0;               ///< open output while the song plays
    uint16_t VOLUME = 127;             ///< volume (0..127) as SETVOLUME last set it
    uint16_t SOLO = 0;                 ///< 1 while this track is solo
    uint16_t MUTE = 0;                 ///< 1 while muted
    uint16_t CURRENTVOLUME = 127;      ///< the volume the playback last sent (controller 7)
    /** \name Property events */
    /** @{ */
    /** The events that carry the track's text, name, program, volume and bank info; null when
     * the track has none. */
    CMIDIEVENT *TEXTEVENT = nullptr, *NAMEEVENT = nullptr, *PROGRAMEVENT = nullptr, *VOLUMEEVENT = nullptr,
               *BANKINFOEVENT = nullptr;
    /** @} */

    /** Adds a channel message at `ticks`: status `kind` (its high 4 bits) on `channel` (its low
     * 4 bits), with data1 and data2 (their low 8 bits). `data_bytes` 1 or 2 gives the number of
     * data bytes; any other count takes what the kind carries (1 for program and channel
     * pressure, else 2). A note-off pairs with the nearest earlier free note-on of its note;
     * without one it is not added (in load-for-play mode events are appended as they come,
     * unpaired). While an undo step is recorded, the step notes the addition.
     * Returns the event, which the track owns; null when memory runs out or a note-off finds no
     * note-on. */
    CMIDIEVENT *ADDSHORTEVENT(uint32_t ticks, uint16_t kind, uint16_t channel, uint16_t data1, uint16_t data2,
                              uint16_t data_bytes);
    /** Adds a meta event of `type` with a copy of the `length` bytes at `data` at `ticks` (at
     * tick 0 before the events there). A text (types 1..5) also sets the matching text field,
     * and a bank-info text (type 13) the bank and the track's device. Returns the event, which
     * the track owns; null when memory runs out. Tempo events are registered by
     * CMIDIFILE::ADDTEMPO, not here. */
    CMIDIEVENT *ADDLONGEVENT(uint32_t ticks, uint8_t type, const uint8_t *data, uint16_t length);
    /** As ADDLONGEVENT, for data of any length the file may carry. */
    CMIDIEVENT *ADDLONGEVENT32(uint32_t ticks, uint8_t type, const uint8_t *data, uint32_t length);
    /** The track's first event; null when it has none. */
    CMIDIEVENT *GETFIRSTEVENT() const;
    /** The track's last event; null when it has none. */
    CMIDIEVENT *GETLASTEVENT() const;
    /** The number of events in the track's list. */
    uint32_t EVENTCOUNT() const { return static_cast<uint32_t>(EVENTS.size()); }
    /** Deletes every note-on that has no note-off. */
    void TESTFORMATCHINGNOTES();

    /** Moves every event after `from`, and the note-ons at `from` that follow its other events
     * there, `length` ticks later. Returns 1. */
    int16_t INSERTHOLE(uint32_t from, uint32_t length);
    /** Deletes the events from `from` up to `to` (each note with its note-off; note-offs of
     * earlier notes stay) and moves those at `to` and later `to - from` ticks earlier. Nothing
     * when `to` < `from`. Returns 1. */
    int16_t DELETEHOLE(uint32_t from, uint32_t to);

    /** \name Properties
     * Property events go on the track's channel, or channel 0 for a track without one. While
     * the song plays, a new program or volume is also sent to the track's output at once. */
    /** @{ */
    /** Sets the track's text (meta type 1 at tick 0, made when missing); null gives "". */
    void SETTEXT(const char *text);
    /** Sets the track's name (meta type 3 at tick 0, made when missing); null gives "". */
    void SETTRACKNAME(const char *name);
    /** The program of the tick-0 program change; 0 when there is none. */
    uint16_t GETDEVPROGRAM() const;
    /** Sets the program of the tick-0 program change, adding one when missing. */
    void SETDEVPROGRAM(uint16_t program);
    /** The volume (0..127): while playing, the one last sent; else that of the volume event, or
     * VOLUME when there is none. */
    uint16_t GETVOLUME() const;
    /** Sets the track's volume: the tick-0 volume event (controller 7), made when missing. With
     * `at_song_position` nonzero an existing volume event stays and a new one is added at the
     * playback's current position instead. */
    void SETVOLUME(uint16_t volume, int16_t at_song_position);
    /** Nonzero makes this the one audible track (the others are silenced and lose their solo);
     * 0 ends solo for every track, leaving muted tracks silent. Playing notes are cut. */
    void SETSOLO(int16_t flag);
    /** Nonzero mutes the track (playing notes are cut), 0 makes it audible again. */
    void SETMUTE(int16_t flag);
    /** The track's output device; -1 for the MIDI mapper. */
    int16_t GETDEVICE() const;
    /** Sends the track to output `device` (-1 the MIDI mapper), at once while its song plays
     * (playing notes are cut; a device that does not open leaves the playing output as it was).
     * With `write_bank_info` nonzero the bank-info event ("device,bank,number", meta type 13)
     * is written as well. */
    void SETDEVICE(int16_t device, int16_t write_bank_info);
    /** Bank names are cut to BANKNAMEMAX characters, so that GETSELECTEDBANK's
     * buffer of BANKNAMEMAX + 1 bytes always holds one. */
    static constexpr std::size_t BANKNAMEMAX = 127;
    /** Selects bank `number` named `name` (null gives ""): the tick-0 bank select (controller 0)
     * is set or added, and the bank-info event written. Returns 1. */
    int16_t SELECTBANK(const char *name, uint16_t number);
    /** Copies the bank name with its terminating zero into `name` (BANKNAMEMAX + 1 bytes) and
     * the bank number into `*number`; either may be null. Returns 1, or 0 (nothing written)
     * when no bank is named. */
    int16_t GETSELECTEDBANK(char *name, uint16_t *number) const;
    /** @} */

    /** \name Note listing
     * The notes that sound within a range of ticks, one at a time, for drawing. */
    /** @{ */
    /** Sets the range to `start`..`end` ticks and finds where LISTNOTES starts. Returns 1, or 0
     * when no note can sound in the range (LISTNOTES then returns null). */
    int16_t SETNOTESFILTER(uint32_t start, uint32_t end);
    /** The next note-on that sounds in the range (starts at or before its end and ends after
     * its start); null when there are no more. */
    CMIDIEVENT *LISTNOTES();
    /** @} */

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

/** What the last LOADFILE read and did not keep, and where it stopped early. */
struct MidiLoadReport {
    uint32_t SYSEXDROPPED = 0;   ///< system-exclusive messages: the song keeps none
    bool FOREIGNCHUNK = false;   ///< reading stopped at a chunk that is not a track:
    char FOREIGNID[4] = {};      ///< its four id bytes
    uint32_t FOREIGNOFFSET = 0;  ///< and the offset of its first byte in the file
};

/** A song: its tracks, its tempo map and time signature, its undo history, and its playback
 * through the library's one playback engine. */
class HL_API CMIDIFILE {
public:
    /** An empty song: no tracks, division 384, 4/4. */
    CMIDIFILE();
    /** Ends its play if it plays, then frees its tracks, events and undo history. */
    ~CMIDIFILE();
    CMIDIFILE(const CMIDIFILE &) = delete;
    CMIDIFILE &operator=(const CMIDIFILE &) = delete;

    std::string FILENAME;            ///< the file name LOADFILE last read from a file
    hl::midi::TempoMap TEMPOMAP;     ///< the tempo events registered by ADDTEMPO
    int16_t FORMAT = 0;              ///< the file's format (0, 1 or 2), written back by SAVEFILE
    int16_t TRACKCOUNT = 0;          ///< the number of tracks the song holds
    uint16_t DIVISION = 384;         ///< ticks per quarter note
    int16_t DENOMINATOR = 4;         ///< the time signature's note value (4 for quarter notes)
    int16_t BEATSPERBAR = 4;         ///< the time signature's beats per bar
    int16_t CLOCKSPERCLICK = 24;     ///< MIDI clocks per metronome click
    int16_t NOTES32PERQUARTER = 96;  ///< the time signature's 32nd notes per quarter note
    int16_t UNDOPOSITION = -1;       ///< the step UNDO takes back next; -1 when none
    uint16_t UNDOLIMIT = 30;         ///< steps the history keeps; the oldest go first
    uint16_t UNDONESTING = 0;        ///< PREPAREUNDOBUFFER calls not yet finished
    int16_t OUTDEVICE = 0;           ///< the device SETOUTDEVICE last set
    uint16_t TIMEFORMAT = 1;         ///< 0: minutes text, 1: bar text
    MidiLoadReport LOADREPORT;       ///< what the last LOADFILE dropped and where it stopped

    /** \name Tracks */
    /** @{ */
    /** The track at `index` (0 first); null past the last. */
    CMIDITRACK *GETTRACK(uint16_t index) const;
    /** Appends a track named "Untitled" on channel 0; null when memory runs out. */
    CMIDITRACK *INSERTNEWTRACK();
    /** Deletes `track` and its events, ending play first when the song plays. Returns 1, or 0
     * when `track` is not one of the song's. */
    int16_t DELETETRACK(CMIDITRACK *track);
    /** Makes a new song's first track: a tempo of 600000 us per quarter note, a key signature
     * and the time signature beats_per_bar/denominator, all at tick 0, and sets DIVISION to
     * `division`. Returns 1, or 0 when one of them cannot be added. */
    int16_t NEWFILEINIT(uint16_t denominator, uint16_t beats_per_bar, uint16_t division);
    /** Deletes every note-on without a note-off, in every track. */
    void TESTFORMATCHINGNOTES();
    /** The ticks of the latest last event of any track; 0 for an empty song. */
    uint32_t GETSONGLENGTH() const;
    /** Sends every track (`all` nonzero) or every track on the MIDI mapper (`all` 0) to output
     * `device`, as CMIDITRACK::SETDEVICE does, writing their bank info. */
    void SETOUTDEVICE(int16_t device, int16_t all);
    /** @} */

    /** \name Files */
    /** @{ */
    /** Reads a Standard MIDI File, or the "data" chunk of a RIFF "RMID" file, into the song
     * (tracks are added to those it holds): `source` is a file name, or a memory image of `size`
     * bytes when `memory` is nonzero (not kept). System-exclusive messages are dropped and
     * counted in LOADREPORT. The progress routine (SETSAVELOADCALLBACK) is told whole percent,
     * then 0 at the end. Returns 1, or 0 for a null source, a file that does not open or is no
     * MIDI file, a chunk after the header that is not a track (LOADREPORT names it), a damaged
     * track, or when memory runs out; the tracks read before the fault stay. */
    int16_t LOADFILE(const void *source, uint32_t size, int16_t memory);
    /** Writes the song as a Standard MIDI File named `file_name`. The file is replaced only once
     * the whole new content is written. Returns 1, or 0 (the old file untouched) for a null or
     * empty name or a failed write. */
    int16_t SAVEFILE(const char *file_name);
    /** Writes the file into `file` (a replacement or standard output), leaving the commit to the
     * caller. Returns 1, or 0 for a failed write or when memory runs out. */
    int16_t SAVEFILE(hl::platform::FileReplacement &file) const;
    /** @} */

    /** \name Tempo and time
     * Times are milliseconds from the start of the song, by the tempo map (600000 us per
     * quarter note before its first entry). */
    /** @{ */
    /** Registers a tempo event (meta type 0x51, at least 3 data bytes) in the tempo map.
     * Returns 1, or 0 for a null or short event, or when the division is 0 and a tempo is
     * already registered. */
    int16_t ADDTEMPO(CMIDIEVENT *event);
    /** The tempo (us per quarter note) in force at `ticks`, which becomes the ticks since that
     * tempo's entry; `*time` (may be null) receives the entry's time in ms, 0 before any. */
    uint32_t GETTEMPO(uint32_t &ticks, uint32_t *time) const;
    /** The time in ms of `ticks`; 0xFFFFFFFF stays 0xFFFFFFFF. */
    uint32_t TICKS2TIME(uint32_t ticks) const;
    /** The ticks at `ms` milliseconds, rounded down. */
    uint32_t TIME2TICKS(uint32_t ms) const;
    /** The time of `ticks` in whole seconds. */
    uint32_t TICKS2SEC(uint32_t ticks) const;
    /** The tempo at `ticks` in beats (quarter notes) per minute. */
    uint16_t GETSPEED(uint32_t ticks) const;
    /** Sets the tempo at `ticks` to `bpm` beats per minute (0 does nothing): the tempo event at
     * those ticks is changed, or a new one added to the first track. */
    void SETSPEED(uint16_t bpm, uint32_t ticks);
    /** Writes the time text of `value`, cut to `size` bytes with a terminating zero: with
     * TIMEFORMAT 0 `value` is ms, shown "MM.SS.HH" (minutes, seconds, hundredths); with 1 it is
     * ticks, shown "AA.BB.CC.DD" (counted from 1: groups of BEATSPERBAR bars, bar, quarter
     * note; then 96ths of a quarter note). Nothing for a null buffer or size 0. */
    void GETTIMESTRING(uint32_t value, char *buffer, uint16_t size) const;
    /** The value of a time text in GETTIMESTRING's form (up to four numbers, any separators);
     * a null text counts as empty. */
    uint32_t GETTIMEFROMSTRING(const char *text) const;
    /** @} */

    /** \name Holes and undo
     * An undo step gathers the additions (ADDSHORTEVENT) and deletions (CMIDIEVENT::DELETE)
     * made between PREPAREUNDOBUFFER and FINISHUNDOBUFFER. */
    /** @{ */
    /** CMIDITRACK::INSERTHOLE for every track. Returns 1. */
    int16_t INSERTHOLE(uint32_t from, uint32_t length);
    /** CMIDITRACK::DELETEHOLE for every track. Returns 1. */
    int16_t DELETEHOLE(uint32_t from, uint32_t to);
    /** Starts recording an undo step named `description` (null gives ""); calls nest, and only
     * the outermost starts a step. Returns 1, or 0 when memory runs out. */
    int16_t PREPAREUNDOBUFFER(const char *description);
    /** Ends the outermost recording: the step becomes the newest (steps undone before are
     * dropped, and the oldest beyond UNDOLIMIT). Returns 1. */
    int16_t FINISHUNDOBUFFER();
    /** Takes back the step at UNDOPOSITION. Returns 1, or 0 when there is none or memory runs
     * out (nothing changed). */
    int16_t UNDO();
    /** Makes again the step after UNDOPOSITION. Returns 1, or 0 when there is none or memory
     * runs out (nothing changed). */
    int16_t REDO();
    /** Writes the Undo menu text ("&Undo (description)\tCtrl+Z", or "&Undo\tCtrl+Z" when there is
     * nothing to undo) into `buffer`, `size` bytes zero-filled, without a terminating zero when
     * it does not fit. Returns 1 when there is a step to undo, else 0. */
    int16_t CANUNDO(char *buffer, uint16_t size) const;
    /** As CANUNDO for Redo ("&Redo (description)\tCtrl+A"). */
    int16_t CANREDO(char *buffer, uint16_t size) const;
    /** The number of steps in the history. */
    uint16_t UNDOCOUNT() const { return static_cast<uint16_t>(UNDOHISTORY.size()); }
    /** @} */

    /** \name Playback
     * One song at a time for the library. Ticks of 0xFFFFFFFF as the right mark: none. The
     * notify window gets WM_TIMER with wParam 0 (position), 1 (ended) or 2 (paused). */
    /** @{ */
    /** Starts play at `start` ticks (0xFFFFFFFF: from each track's first event, with the clock
     * at 0), with the controllers and programs before it sent first. Play ends at `right_mark`
     * ticks or at the end of the song; with `repeat` 1 it starts again at `left_mark` ticks
     * instead (SETAUTOREPEAT changes this while it plays), ending when the repeat would play
     * nothing. `notify_window` gets the position every notify period of timer ticks
     * (SETTIMERVALUES, MIDISETNOTIFYWINDOW). Returns 1 when play started, or found nothing to
     * play; 0 while a song plays or play is muted, for more tracks than the engine plays or a
     * track's device out of range, or when an output or the timer does not open. */
    int16_t PLAYSONG(uint16_t notify_window, uint32_t start, uint32_t left_mark, uint32_t right_mark, uint16_t repeat);
    /** 1 while any song plays, else 0. */
    int16_t ISPLAYING() const;
    /** The playing song's position in ms, as of the last timer tick. */
    uint32_t GETSONGPOINTER() const;
    /** The playback's last position (GETSONGPOINTER) in this song's ticks. */
    uint32_t MIDIGETLASTPOS() const;
    /** Sets the left mark (ticks), where a repeat starts again. */
    void SETLEFTMARK(uint32_t ticks);
    /** Sets the right mark (ticks), where play ends or repeats; 0xFFFFFFFF: none. */
    void SETRIGHTMARK(uint32_t ticks);
    /** Plays one note on its own output of `device`: program `program` (0xFFFF keeps the
     * device's) on `channel`, note `note` at `velocity`, for `duration_ms`, dispatching the
     * caller's messages meanwhile (a WM_QUIT is posted again for the caller's loop). Returns 1,
     * or 0 when the device does not open. */
    int16_t PLAYONENOTE(int16_t device, uint16_t channel, uint16_t program, uint16_t note, uint16_t velocity,
                        uint16_t duration_ms);
    /** @} */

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

// The link between the song model and the playback engine: the engine's lock, and what the
// editing and track-property operations need of the engine.
// The engine installs itself; until it does (or after it uninstalls), an idle
// engine answers: nothing plays, no output is open, there is no snapshot to drop.
#pragma once

#include <cstdint>
#include <mutex>

#include "common/test_hooks.h"

class CMIDIEVENT;
class CMIDIFILE;
class CMIDITRACK;

namespace hl::midi {

// The engine's lock. The tick runs on the timer's thread and plays only while
// it holds this lock; a tick that finds it taken is skipped. Everything the
// tick reads is changed under it: event lists and event fields, tempo maps and
// divisions, song track lists and the track fields (audible, channel, output,
// current volume). It is recursive because edits are made of edits.
HL_TEST_API std::recursive_mutex &play_lock();

// Holds the engine's lock for one edit of a song; the owner's thread takes it
// in every member that changes what the tick reads.
class EditLock {
public:
    EditLock() : guard_(play_lock()) {}

private:
    std::lock_guard<std::recursive_mutex> guard_;
};

class HL_TEST_API PlaybackEngine {
public:
    virtual ~PlaybackEngine() = default;
    virtual bool playing() const = 0;
    // `song` is the song that plays.
    virtual bool plays(const CMIDIFILE &song) const = 0;
    // Milliseconds since the playing song's time 0, as of the last tick.
    virtual uint32_t song_pointer() const = 0;
    // The start snapshot no longer matches the song: an event moved, taken out or
    // put back, a short event added or its data or channel changed, a track's
    // program, volume, device or bank changed (loads do it once, at their end).
    virtual void invalidate_snapshot() = 0;
    // All Notes Off on every channel of every open output.
    virtual void all_notes_off() = 0;
    // Moves every play cursor off `event` before it leaves its list; the tick is
    // kept out meanwhile.
    virtual void release_event(const CMIDIEVENT &event) = 0;
    // While `track`'s song plays, its output becomes that of `device` (opened
    // into the device's slot when needed); a device that cannot be opened leaves
    // it as it was. The tick is kept out meanwhile.
    virtual void move_track(CMIDITRACK &track, int16_t device) = 0;
    // Sends one packed short message to an open output.
    virtual void send(uint16_t output, uint32_t message) = 0;
    // The tempo map of `song` changed: the right mark's time and the times of
    // the events due next follow it.
    virtual void tempo_changed(const CMIDIFILE &song) = 0;
    // `song` is about to lose tracks or be destroyed: if it plays, play ends
    // first and no tick runs afterwards.
    virtual void end_play_of(const CMIDIFILE &song) = 0;
};

// The installed engine, or the idle one.
HL_TEST_API PlaybackEngine &playback_engine();
// Installs `engine`; null restores the idle engine.
HL_TEST_API void install_playback_engine(PlaybackEngine *engine);

}  // namespace hl::midi

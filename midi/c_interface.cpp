// The song table and the MIDI... functions over it.
#include "midi/c_interface.h"

#include <memory>
#include <vector>

#include "common/guard.h"
#include "midi/c_interface_window.h"
#include "midi/playback_link.h"
#include "midi/load_mode.h"
#include "midi/song.h"
#include "platform/devices/midi_out.h"

namespace hl::midi {
namespace {

using SongTable = std::vector<std::unique_ptr<CMIDIFILE>>;
// Handle n is slot n - 1. A closed song leaves an empty slot, so the handles of the others stay
// valid.
std::unique_ptr<SongTable> table;  // made by the first open

// Gives null for handle 0, for one beyond the table, for a closed slot and before the first open,
// so callers need only one test.
CMIDIFILE *find(uint16_t handle) {
    if (!table || handle == 0 || handle > table->size()) return nullptr;
    return (*table)[handle - 1].get();
}

// Loads in load-for-play mode; the mode is cleared however the load ends.
std::unique_ptr<CMIDIFILE> load(const void *source, uint32_t size, int16_t memory) {
    auto song = std::make_unique<CMIDIFILE>();
    struct Mode {
        Mode() { set_load_for_play(true); }
        ~Mode() { set_load_for_play(false); }
    } mode;
    if (!song->LOADFILE(source, size, memory)) return nullptr;
    return song;
}

// Reuses the first empty slot: with songs 1, 2 and 3 open, closing 2 makes the next open return 2
// again. An old handle may therefore name a newer song. The table must already exist.
uint16_t insert(std::unique_ptr<CMIDIFILE> song) {
    for (std::size_t i = 0; i < table->size(); ++i) {
        if (!(*table)[i]) {
            (*table)[i] = std::move(song);
            return static_cast<uint16_t>(i + 1);
        }
    }
    // Handles are 16 bits wide and 0 means failure, so 0xFFFF is the last one that can be given
    // out.
    if (table->size() >= 0xFFFF) return 0;
    table->push_back(std::move(song));
    return static_cast<uint16_t>(table->size());
}

}  // namespace

int16_t close_song(uint16_t handle) {
    if (!find(handle)) return 0;
    // A playing song ends its play as it is destroyed.
    (*table)[handle - 1].reset();
    return 1;
}

}  // namespace hl::midi

using hl::midi::find;
using hl::midi::table;

extern "C" {

uint16_t MIDIOPENFILE(const void *source, uint32_t size, int16_t memory) {
    return hl::guarded<uint16_t>(0, [&]() -> uint16_t {
        if (midiInGetNumDevs() == 0) return 0;
        if (!table) table = std::make_unique<hl::midi::SongTable>();
        auto song = hl::midi::load(source, size, memory);
        return song ? hl::midi::insert(std::move(song)) : 0;
    });
}

int16_t MIDICLOSE(uint16_t handle) {
    return hl::guarded<int16_t>(0, [&]() -> int16_t {
        if (!table || MIDIISPLAYING()) return 0;
        return hl::midi::close_song(handle);
    });
}

int16_t MIDICLOSEALL(void) {
    return hl::guarded<int16_t>(0, [&]() -> int16_t {
        hl::midi::end_play_now();
        table.reset();
        return 1;
    });
}

int16_t MIDIPLAY(uint16_t handle, HWND parent, uint32_t start, uint32_t left_mark, uint32_t right_mark,
                 int16_t repeat) {
    return hl::guarded<int16_t>(0, [&]() -> int16_t {
        if (MIDIISPLAYING() || !find(handle)) return 0;
        const HWND window = hl::midi::playback_window_for(parent, handle);
        CMIDIFILE *song = find(handle);
        if (!window || !song) return 0;
        return song->PLAYSONG(window, start, left_mark, right_mark, static_cast<uint16_t>(repeat));
    });
}

void MIDISTOPPLAY(void) {
    hl::guarded([&] { hl::midi::request_stop(false); });
}

void MIDIPAUSEPLAY(void) {
    hl::guarded([&] { hl::midi::request_stop(true); });
}

int16_t MIDIISPLAYING(void) {
    return hl::guarded<int16_t>(0, [&]() -> int16_t { return hl::midi::playback_engine().playing() ? 1 : 0; });
}

int16_t MIDISETOUTDEVICE(uint16_t handle, int16_t device) {
    return hl::guarded<int16_t>(0, [&]() -> int16_t {
        CMIDIFILE *song = find(handle);
        if (!song) return 0;
        song->SETOUTDEVICE(device, 1);
        return 1;
    });
}

void MIDIDESTROYPLAYBACKWINDOW(uint16_t) {
    hl::guarded([&] {
        hl::midi::close_outputs();
        hl::midi::destroy_playback_window();
    });
}

uint32_t MIDIGETSONGPOINTER(void) {
    return hl::guarded<uint32_t>(0, [&]() -> uint32_t { return hl::midi::playback_engine().song_pointer(); });
}

uint32_t MIDIGETLASTPOS(uint16_t handle) {
    return hl::guarded<uint32_t>(0, [&]() -> uint32_t {
        const CMIDIFILE *song = find(handle);
        return song ? song->MIDIGETLASTPOS() : 0;
    });
}

uint16_t MIDIGETDIVISION(uint16_t handle) {
    return hl::guarded<uint16_t>(0, [&]() -> uint16_t {
        const CMIDIFILE *song = find(handle);
        return song ? song->DIVISION : 0;
    });
}

int16_t MIDIGETDENOM(uint16_t handle) {
    return hl::guarded<int16_t>(0, [&]() -> int16_t {
        const CMIDIFILE *song = find(handle);
        return song ? song->BEATSPERBAR : 0;
    });
}

void MIDISETLEFTMARK(uint16_t handle, uint32_t ticks) {
    hl::guarded([&] {
        if (CMIDIFILE *song = find(handle)) song->SETLEFTMARK(ticks);
    });
}

void MIDISETRIGHTMARK(uint16_t handle, uint32_t ticks) {
    hl::guarded([&] {
        if (CMIDIFILE *song = find(handle)) song->SETRIGHTMARK(ticks);
    });
}

uint32_t MIDITICKS2TIME(uint16_t handle, uint32_t ticks) {
    return hl::guarded<uint32_t>(0, [&]() -> uint32_t {
        const CMIDIFILE *song = find(handle);
        return song ? song->TICKS2TIME(ticks) : 0;
    });
}

uint32_t MIDITIME2TICKS(uint16_t handle, uint32_t ms) {
    return hl::guarded<uint32_t>(0, [&]() -> uint32_t {
        const CMIDIFILE *song = find(handle);
        return song ? song->TIME2TICKS(ms) : 0;
    });
}

uint16_t MIDISETNOTIFYWINDOW(HWND window, uint16_t notify_period) {
    return hl::guarded<uint16_t>(0, [&]() -> uint16_t {
        hl::midi::set_notify(window, notify_period);
        return notify_period;
    });
}

void MIDIREADSAMPLEDVELOCITYS(uint8_t *velocities) {
    hl::guarded([&] {
        if (velocities) hl::midi::read_velocities(velocities);
    });
}

}  // extern "C"

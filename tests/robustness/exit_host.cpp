// A host program that leaves the libraries' objects alive and returns from
// main, as real hosts do. Usage: hl_exit_host SCENARIO SCRATCH_DIR
// The caller sets TMPDIR, HARBORLARK_AUDIO=virtual and HARBORLARK_DATA_DIR.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "decoder/decoder_types.h"
#include "engine/hlsound.h"
#include "media/hlmedia.h"
#include "midi/c_interface.h"
#include "platform/clock.h"
#include "platform/devices/virtual_wave.h"

namespace {

namespace vw = hl::devices::virtual_wave;
constexpr uint16_t kNotify = 0x500;

// The host's own record, held to the end as a host's global would be.
SoundInfo *sound_window = nullptr;

void set(uint16_t handle, uint16_t type, int32_t value) {
    RecorderParameter p{};
    p.type = type;
    p.value = value;
    VIRT_REC_SET_PARAM(handle, &p);
}

// A recorder of `kind` that has made one recording of `ms` and so owns a player.
uint16_t recorded(uint16_t kind, int32_t ms) {
    // The handle is a plain integer, so returning or dropping it destroys nothing; the recorder
    // lives until VIRT_WAV_REC_DELETE is called on it.
    const uint16_t recorder = VIRT_WAV_REC_NEW(0, 1, kind);
    set(recorder, PARAM_TIME_LIMIT, ms);
    set(recorder, PARAM_NOTIFY_MESSAGE, kNotify);
    if (recorder == 0 || VIRT_REC_RECORD(recorder, 1) != STATUS_OK) return 0;
    // The clock is manual, so recording proceeds only as it is advanced here. The extra 500 ms
    // carries it past the time limit: a limit of 500 moves the clock by 1000, and the recording
    // has ended by itself on return.
    hl::platform::advance_clock(static_cast<uint32_t>(ms) + 500);
    return recorder;
}

// Gives back `path` on success and an empty string on failure, which callers test with empty().
std::string saved(uint16_t recorder, const std::string &path) {
    MediaLocator target{SAVE_FILE, 0, const_cast<char *>(path.c_str()), 0};
    return VIRT_REC_SAVE_AS(recorder, &target) == STATUS_OK ? path : std::string();
}

// Returns false so that `return ok || fail(...)` prints only when the condition is false and still
// yields the scenario's result.
bool fail(const char *what) {
    std::fprintf(stderr, "exit host: %s\n", what);
    return false;
}

// Each scenario brings its objects to the state wanted at exit and returns without tearing them
// down. True means that state was reached; false becomes exit status 1.
bool run(const std::string &scenario, const std::string &scratch) {
    if (scenario == "recorder_with_player") {
        const uint16_t recorder = recorded(RECORDER_LBR, 500);
        if (recorder == 0) return fail("no recording");
        // A second recorder in the middle of its recording.
        const uint16_t busy = VIRT_WAV_REC_NEW(0, 2, RECORDER_WAV);
        set(busy, PARAM_TIME_LIMIT, 10000);
        if (VIRT_REC_RECORD(busy, 1) != STATUS_OK) return fail("no second recording");
        // Only 300 of the 10000 ms pass, so the second recorder is still recording when the
        // process ends. The playback started next gets no clock time at all.
        hl::platform::advance_clock(300);
        return VIRT_REC_PLAY(recorder, 1) == STATUS_OK || fail("no playback");
    }
    // Much the same situation through the calls that name a recorder by window and id: entry 1
    // ends at its 400 ms limit and is left playing, entry 2 is left 200 ms into its recording.
    if (scenario == "recorder_entry") {
        if (HLRECCREATEPDB(0, 1, 0) != STATUS_OK) return fail("no entry");
        RecorderParameter p{};
        p.type = PARAM_TIME_LIMIT;
        p.value = 400;
        HLRECSETPARAMETER(0, 1, &p);
        if (HLRECRECORD(0, 1, 1) != STATUS_OK) return fail("no recording");
        hl::platform::advance_clock(900);
        if (HLRECCREATEPDB(0, 2, 0) != STATUS_OK || HLRECRECORD(0, 2, 1) != STATUS_OK) return fail("no second entry");
        hl::platform::advance_clock(200);
        return HLRECPLAY(0, 1, 1) == STATUS_OK || fail("no playback");
    }
    if (scenario == "sound_window") {
        const uint16_t recorder = recorded(RECORDER_WAV, 1000);
        const std::string wav = saved(recorder, scratch + "/window.wav");
        // The recorder goes once its file is saved, so the sound window is what remains alive at
        // exit.
        VIRT_WAV_REC_DELETE(recorder);
        SoundInfo *info = sound_window = HLSOUNDCREATEPDB(0);
        if (info == nullptr || wav.empty()) return fail("no sound window");
        // The length counts the terminating null as well.
        if (HLSOUNDLOAD(info, wav.c_str(), static_cast<uint32_t>(wav.size() + 1), HLSOUND_FILE_NAME) != 0)
            return fail("no load");
        if (HLSOUNDRENDER(info) != 0) return fail("no playback");
        // 200 ms into a sound of about 1000 ms, so the exit comes in the middle of playback.
        hl::platform::advance_clock(200);
        return true;
    }
    if (scenario == "midi_song") {
        // Format 0, one track, 96 ticks to the quarter note. The track's 13 bytes hold a note-on,
        // a delta of 0x83 0x60 (3 * 128 + 96 = 480 ticks, five quarter notes), the note-off and
        // the end of track. Changing an event means changing the length byte 13 too.
        static const uint8_t song[] = {'M', 'T', 'h',  'd',  0,    0,   0, 6, 0,    0,    0, 1,
                                       0,   96,  'M',  'T',  'r',  'k', 0, 0, 0,    13,   0, 0x90,
                                       60,  100, 0x83, 0x60, 0x80, 60,  0, 0, 0xFF, 0x2F, 0};
        const uint16_t handle = MIDIOPENFILE(song, sizeof song, 1);
        if (handle == 0) return fail("no song");
        return MIDIPLAY(handle, 0, 0, 0, 0, 0) != 0 || fail("no play");
    }
    if (scenario == "decoder_player") {
        const uint16_t recorder = recorded(RECORDER_LBR, 1000);
        const std::string lbr = saved(recorder, scratch + "/player.lbr");
        VIRT_WAV_REC_DELETE(recorder);
        if (lbr.empty()) return fail("no recording");
        int32_t *first = nullptr, *second = nullptr;
        // The first call passes 0 as the end and serves to obtain the duration through `first`.
        // The value is copied out before the second call, which is handed the same pointers and
        // loads from 0 to that duration.
        if (LOADSYNCSOUND(lbr.c_str(), 0, 0, &first, &second, 0, 0) < 0 || first == nullptr) return fail("no duration");
        const int32_t duration = *first;
        if (LOADSYNCSOUND(lbr.c_str(), 0, duration, &first, &second, 0, 0) <= 0) return fail("no load");
        return PLAYSYNCSOUND() == 0 || fail("no playback");
    }
    return fail("unknown scenario");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) return 2;
    // Devices, input and clock are set up before a scenario creates its first object.
    vw::configure(vw::Config{});
    vw::set_input_source(vw::tone(440));
    hl::platform::use_manual_clock(0);
    return run(argv[1], argv[2]) ? 0 : 1;
}

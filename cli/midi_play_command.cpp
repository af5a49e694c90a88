// harborlark midi play FILE [--device N] [--start TICKS] [--repeat]: plays a song
// through the MIDI library's playback window, with its menu on keys (s start/stop,
// m mute, p pause/resume, q quit) and the song position shown.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/midi_song.h"
#include "cli/user_files.h"
#include "cli/window_keys.h"
#include "midi/c_interface.h"
#include "platform/messages.h"

namespace hl::cli {
namespace {

// Plays a song by turning keys into system commands for the library's playback window, and redraws
// a status line when the state changes. play opens and starts the song, then gives drive_window
// three functions: one acts on keys, one says when to stop, and one compares read_state with what
// was last shown. They share the paused flag and the paused position, which live in play because
// the state read from the library holds neither.
constexpr uint32_t NO_MARK = 0xFFFFFFFF;

struct Options {
    std::string path;
    int device = -1;
    uint32_t start = 0;
    bool repeat = false;
};

struct Shown {
    bool playing = false;
    bool muted = false;
    uint32_t ticks = 0;
    // The defaulted comparison covers every field, so a field added here also triggers a redraw
    // when it changes.
    bool operator==(const Shown &) const = default;
};

// The position is asked for only while playing; at other times ticks is 0, which update corrects
// during a pause.
Shown read_state(HWND window, uint16_t song) {
    const HMENU menu = hl::platform::prepare_system_menu(window);
    return {MIDIISPLAYING() != 0, (GetMenuState(menu, hl::midi::COMMAND_MUTE, MF_BYCOMMAND) & MF_CHECKED) != 0,
            MIDIISPLAYING() ? MIDIGETLASTPOS(song) : 0};
}

void show(const Shown &state, uint16_t song, bool paused) {
    const uint32_t ms = MIDITICKS2TIME(song, state.ticks);
    if (!progress_shown()) return;
    // The tenths are cut off, not rounded: 83456 ms gives 1 minute, 23 seconds and 4 tenths. The
    // carriage return draws over the line before.
    std::fprintf(stderr, "\r[%s%s] %6u ticks %3u:%02u.%u  s: %s  m: %s  p: %s  q: Quit   ",
                 state.playing ? "Playing"
                 : paused      ? "Paused"
                               : "Stopped",
                 state.muted ? ", muted" : "", state.ticks, ms / 60000, ms / 1000 % 60, ms / 100 % 10,
                 state.playing ? "Stop" : "Start", state.muted ? "Unmute" : "Mute", state.playing ? "Pause" : "Resume");
}

constexpr const char *kCommand = "midi play";

int play(const Options &options) {
    if (auto refused = refuse_input(kCommand, options.path)) return *refused;
    InterruptsAsInput interrupts;
    const char *path = options.path.c_str();
    const uint16_t song = MIDIOPENFILE(path, static_cast<uint32_t>(options.path.size()), 0);
    if (!song) {
        CMIDIFILE explained;  // read again to say why
        const bool loaded = explained.LOADFILE(path, 0, 0) != 0;
        complain(kCommand, "%s: %s", path,
                 loaded ? "the MIDI library cannot open it" : unreadable_reason(explained).c_str());
        return EXIT_FAILURE_RESULT;
    }
    if (auto unsupported = unsupported_timing(MIDIGETDIVISION(song))) {
        complain(kCommand, "%s: %s", path, unsupported->c_str());
        MIDICLOSEALL();
        return EXIT_FAILURE_RESULT;
    }
    if (options.device != -1) MIDISETOUTDEVICE(song, static_cast<int16_t>(options.device));
    if (!MIDIPLAY(song, 0, options.start, 0, NO_MARK, options.repeat ? 1 : 0)) {
        MIDICLOSEALL();
        const auto problem = output_problem(options.device);
        complain(kCommand, "%s: %s", path,
                 problem ? problem->c_str() : "the MIDI library cannot start play (more than 128 tracks?)");
        return EXIT_FAILURE_RESULT;
    }
    const HWND window = FindWindow(hl::midi::PLAYBACK_WINDOW_CLASS, hl::midi::PLAYBACK_WINDOW_CAPTION);
    bool paused = false;
    uint32_t paused_at = 0;
    Shown shown = read_state(window, song);
    show(shown, song, paused);
    const auto on_key = [&](char key) {
        const bool playing = MIDIISPLAYING() != 0;
        if (key == 's') {
            paused = false;
            SendMessage(window, WM_SYSCOMMAND,
                        playing ? hl::midi::COMMAND_STOP_PLAYING : hl::midi::COMMAND_START_PLAYING, 0);
        } else if (key == 'm') {
            SendMessage(window, WM_SYSCOMMAND, hl::midi::COMMAND_MUTE, 0);
        } else if (key == 'p' && playing) {
            paused_at = MIDIGETLASTPOS(song);
            paused = true;
            MIDIPAUSEPLAY();
        } else if (key == 'p' && paused) {
            paused = !MIDIPLAY(song, window, paused_at, 0, NO_MARK, options.repeat ? 1 : 0);
        } else if (key == 'q') {
            SendMessage(window, WM_CLOSE, 0, 0);
        }
    };
    const auto update = [&] {
        Shown state = read_state(window, song);
        if (!state.playing && paused) state.ticks = paused_at;
        if (!(state == shown)) show(shown = state, song, paused);
    };
    // Without a terminal to listen to, the end of the song ends the run.
    drive_window(
        window, interrupts, on_key, [&](bool input_ended) { return input_ended && !shown.playing && !paused; }, update);
    if (progress_shown()) std::fputc('\n', stderr);
    if (window && IsWindow(window)) SendMessage(window, WM_CLOSE, 0, 0);
    hl::midi::end_play_now();
    MIDICLOSEALL();
    return EXIT_OK;
}

}  // namespace

void add_midi_play_command(CLI::App &app, int &status) {
    // get_subcommand throws when the name is unknown, so add_midi_command must have run before
    // this.
    CLI::App *midi = app.get_subcommand("midi");
    auto *command =
        midi->add_subcommand("play", "Play a Standard MIDI File (keys: s start/stop, m mute, p pause/resume, q quit)");
    auto options = std::make_shared<Options>();
    command->add_option("FILE", options->path, "Standard MIDI File")->required();
    command->add_option("--device", options->device, "MIDI output device (-1: the built-in synthesizer)")
        ->check(in_range("--device", -1, 15));
    command->add_option("--start", options->start, "start position, ticks")
        ->check(in_range<uint32_t>("--start", 0, UINT32_MAX));
    command->add_flag("--repeat", options->repeat, "repeat from the start at the end");
    command->footer("Example:\n  harborlark midi play song.mid --device 0 --repeat");
    command->callback([options, &status] { status = play(*options); });
}

}  // namespace hl::cli

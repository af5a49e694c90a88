// harborlark media FILE: renders a MIDI, WAV or LBR file through media render, as
// an outside host would, until it has played (q stops it).
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/user_files.h"
#include "cli/window_keys.h"
#include "media/hlmedia.h"
#include "midi/c_interface.h"
#include "platform/messages.h"

namespace hl::cli {
namespace {

// Plays one file until it ends or q is pressed, taking the media render calls in order: create the
// info block, load, render, poll, abort, destroy. The kind that loading leaves in the block
// decides which window is driven and how the end of playing is noticed. The registered callback
// puts the result of render into the caller's exit status.
constexpr UINT SOUND_STOP_PLAYING = 3;  // the sound window's "&Stop Playing"

// MIDI has a call that tells its state. Sound counts as playing while its window is found and its
// stop item has a state other than 0xFFFF.
bool playing(const MediaInfo &info) {
    if (info.kind == MEDIA_MIDI) return MIDIISPLAYING() != 0;
    const HWND window = FindWindow("HlSoundDLL", "Harborlark Sound");
    return window &&
           GetMenuState(hl::platform::prepare_system_menu(window), SOUND_STOP_PLAYING, MF_BYCOMMAND) != 0xFFFF;
}

constexpr const char *kCommand = "media";

int render(const std::string &path) {
    if (auto refused = refuse_input(kCommand, path)) return *refused;
    InterruptsAsInput interrupts;
    MediaInfo *info = HLMEDIACREATEPDB(0);
    if (!info) {
        complain(kCommand, "out of memory");
        return EXIT_FAILURE_RESULT;
    }
    const auto done = [info](int result) {
        HLMEDIADESTROYPDB(info);
        return result;
    };
    if (HLMEDIALOAD(info, path.c_str(), static_cast<uint32_t>(path.size() + 1), HLSOUND_FILE_NAME) != 0) {
        complain(kCommand, "%s is no MIDI, PCM WAV or LBR file that can be opened", path.c_str());
        return done(EXIT_FAILURE_RESULT);
    }
    if (HLMEDIARENDER(info) != 0) {
        complain(kCommand, "%s cannot be played", path.c_str());
        return done(EXIT_FAILURE_RESULT);
    }
    tell("playing %s (%s); q stops\n", path.c_str(), info->kind == MEDIA_MIDI ? "MIDI" : "sound");
    const HWND window = info->kind == MEDIA_MIDI
                            ? FindWindow(hl::midi::PLAYBACK_WINDOW_CLASS, hl::midi::PLAYBACK_WINDOW_CAPTION)
                            : FindWindow("HlSoundDLL", "Harborlark Sound");
    bool aborted = false;
    drive_window(
        window, interrupts, [&](char key) { aborted = aborted || key == 'q'; },
        [&](bool) { return aborted || !playing(*info); }, [] {});
    HLMEDIAABORT(info);
    return done(interrupts.taken() ? exit_status_after_signal(interrupts.taken()) : EXIT_OK);
}

}  // namespace

void add_media_command(CLI::App &app, int &status) {
    auto *command = app.add_subcommand("media", "Render a MIDI, WAV or LBR file through media render (q stops)");
    // Shared with the callback, because parsing fills the path after this function has returned.
    auto path = std::make_shared<std::string>();
    command->add_option("FILE", *path, "Standard MIDI File, PCM WAV or LBR file")->required();
    command->footer("Examples:\n  harborlark media song.mid\n  harborlark media message.lbr");
    command->callback([path, &status] { status = render(*path); });
}

}  // namespace hl::cli

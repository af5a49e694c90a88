// harborlark sound FILE: plays a WAV or LBR file in the sound window, with the window's
// system menu on keys: s start/stop, m mute, q close.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/messages.h"
#include "cli/user_files.h"
#include "cli/window_keys.h"
#include "media/hlmedia.h"
#include "platform/messages.h"

namespace hl::cli {
namespace {

// Plays a file in the sound library's own window and lets the terminal operate it. The window's
// system menu is the shared state: read_menu turns it into a MenuState, show prints that, and keys
// are sent back as menu commands. play creates, loads, renders and shows the sound in that order,
// then drive_window passes keys to on_key and calls update after each round until the window is
// gone or the run is finished.
constexpr UINT START_PLAYING = 2, STOP_PLAYING = 3, MUTE = 4;

constexpr const char *kCommand = "sound";

// The defaulted comparison covers every field, and update relies on it to notice a change. A field
// added here therefore also triggers a redraw.
struct MenuState {
    bool playing = false;
    bool can_start = false;  // Start Playing is not grayed
    bool muted = false;
    bool operator==(const MenuState &) const = default;
};

MenuState read_menu(HWND window) {
    const HMENU menu = hl::platform::prepare_system_menu(window);
    const UINT start = GetMenuState(menu, START_PLAYING, MF_BYCOMMAND);
    // Playing is deduced from the menu: it is true exactly when the menu holds a Stop Playing
    // entry.
    return {GetMenuState(menu, STOP_PLAYING, MF_BYCOMMAND) != 0xFFFF,
            start != 0xFFFF && (start & (MF_GRAYED | MF_DISABLED)) == 0,
            (GetMenuState(menu, MUTE, MF_BYCOMMAND) & MF_CHECKED) != 0};
}

void show(const MenuState &state) {
    if (!progress_shown()) return;
    // Erased to the end of the line: a shorter state must not leave the end of a longer one.
    std::fprintf(stderr, "\r[%s%s]  s: %s  m: %s  q: Close\033[K", state.playing ? "Playing" : "Stopped",
                 state.muted ? ", muted" : "",
                 state.playing     ? "Stop Playing"
                 : state.can_start ? "Start Playing"
                                   : "(Start Playing unavailable)",
                 state.muted ? "Unmute" : "Mute");
}

int play(const std::string &path) {
    if (auto refused = refuse_input(kCommand, path)) return *refused;
    InterruptsAsInput interrupts;
    SoundInfo *info = HLSOUNDCREATEPDB(0);
    if (!info) {
        complain(kCommand, "out of memory");
        return EXIT_FAILURE_RESULT;
    }
    if (HLSOUNDLOAD(info, path.c_str(), static_cast<uint32_t>(path.size() + 1), HLSOUND_FILE_NAME) != 0) {
        complain(kCommand, "%s is no PCM WAV or LBR sound that can be opened", path.c_str());
        HLSOUNDDESTROYPDB(info);
        return EXIT_FAILURE_RESULT;
    }
    if (HLSOUNDRENDER(info) != 0) {
        complain(kCommand, "%s cannot be played on the sound card", path.c_str());
        HLSOUNDDESTROYPDB(info);
        return EXIT_FAILURE_RESULT;
    }
    HLSOUNDSHOWWINDOW(info, 1);
    const HWND window = FindWindow("HlSoundDLL", "Harborlark Sound");

    MenuState shown = read_menu(window);
    show(shown);
    const auto on_key = [window](char key) {
        if (key == 's') {
            // The key does what the menu offers: nothing while Start Playing is grayed.
            const MenuState state = read_menu(window);
            if (state.playing)
                SendMessage(window, WM_SYSCOMMAND, STOP_PLAYING, 0);
            else if (state.can_start)
                SendMessage(window, WM_SYSCOMMAND, START_PLAYING, 0);
        } else if (key == 'm') {
            SendMessage(window, WM_SYSCOMMAND, MUTE, 0);
        } else if (key == 'q') {
            SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    };
    const auto update = [window, &shown] {
        const MenuState state = read_menu(window);
        if (!(state == shown)) show(shown = state);
    };
    // Without a terminal to listen to, the sound ends the run.
    drive_window(
        window, interrupts, on_key, [&shown](bool input_ended) { return input_ended && !shown.playing; }, update);
    if (progress_shown()) std::fputc('\n', stderr);
    HLSOUNDDESTROYPDB(info);
    return interrupts.taken() ? exit_status_after_signal(interrupts.taken()) : EXIT_OK;
}

}  // namespace

void add_sound_command(CLI::App &app, int &status) {
    auto *command =
        app.add_subcommand("sound", "Play a WAV or LBR file in the sound window (keys: s start/stop, m mute, q close)");
    auto path = std::make_shared<std::string>();
    command->add_option("FILE", *path, "PCM WAV or LBR file")->required();
    command->footer("Example:\n  harborlark sound message.lbr");
    // Capturing the pointer by value keeps the string that CLI11 fills alive after this function
    // returns.
    command->callback([path, &status] { status = play(*path); });
}

}  // namespace hl::cli

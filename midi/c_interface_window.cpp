// The playback window (class "HlMidiDLL", HLMIDIWNDPROC), and the library's
// start and end.
#include "midi/c_interface_window.h"

#include "common/guard.h"
#include "midi/c_interface.h"
#include "platform/clock.h"
#include "platform/devices/mmtimer.h"
#include "platform/messages.h"

namespace hl::midi {
namespace {

constexpr UINT MIDI_ICON = 101;
constexpr UINT WINDOW_COLOUR_BRUSH = 5 + 1;  // the window colour, as a class brush

// One record serves the whole library, as there is at most one playback window. current outlives
// the window: forget_window clears only the window handle.
struct PlaybackWindow {
    HWND window = 0;
    HWND parent = 0;
    uint16_t current = 0;  // the song handle it plays
    bool muted = false;
    bool shows_stop = false;
} state;

HMENU menu() { return GetSystemMenu(state.window, FALSE); }

// Move and Close stay; the play and mute items follow a separator.
void build_system_menu(HWND window) {
    const HMENU system = GetSystemMenu(window, FALSE);
    for (const UINT command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_TASKLIST})
        DeleteMenu(system, command, MF_BYCOMMAND);
    // Counts down so that a deletion does not shift the positions still to be visited.
    for (int position = GetMenuItemCount(system) - 1; position >= 0; --position)
        if (GetMenuState(system, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR)
            DeleteMenu(system, static_cast<UINT>(position), MF_BYPOSITION);
    AppendMenu(system, MF_SEPARATOR, 0, nullptr);
    AppendMenu(system, MF_STRING, COMMAND_START_PLAYING, "&Start Playing");
    AppendMenu(system, MF_STRING, COMMAND_MUTE, "&Mute");
}

void toggle_mute() {
    state.muted = !state.muted;
    set_play_muted(state.muted);
    CheckMenuItem(menu(), COMMAND_MUTE, MF_BYCOMMAND | (state.muted ? MF_CHECKED : MF_UNCHECKED));
    // While the item reads Stop, the menu has no start command and this has no effect; the
    // NOTIFY_ENDED branch grays the new Start item instead.
    EnableMenuItem(menu(), COMMAND_START_PLAYING, MF_BYCOMMAND | (state.muted ? MF_GRAYED : MF_ENABLED));
    // Play is stopped on unmuting as well as on muting.
    MIDISTOPPLAY();
}

void forget_window() {
    const HWND window = state.window;
    // Cleared before DestroyWindow, so the messages sent during it fail the window test in
    // HLMIDIWNDPROC and get the default handling. IsWindow covers a window already gone with its
    // owner.
    state.window = 0;
    if (window && IsWindow(window)) DestroyWindow(window);
}

// Library start registers the window class; library end closes every song.
// The platform's singletons are touched first, so that they outlive the end.
const struct Library {
    Library() {
        // Statics are destroyed in the reverse order of their completed construction, so whatever
        // these three calls create for the first time is still there when ~Library runs.
        timeGetTime();
        timeKillEvent(0);
        hl::platform::next_timer_deadline();
        WNDCLASS window_class{};
        window_class.style = CS_GLOBALCLASS;
        window_class.lpfnWndProc = HLMIDIWNDPROC;
        window_class.hIcon = MIDI_ICON;
        window_class.hbrBackground = WINDOW_COLOUR_BRUSH;
        window_class.lpszClassName = PLAYBACK_WINDOW_CLASS;
        RegisterClass(&window_class);
    }
    ~Library() { MIDICLOSEALL(); }
} library;

}  // namespace

HWND playback_window_for(HWND parent, uint16_t handle) {
    if (state.window && IsWindow(state.window)) {
        if (state.current != handle) {
            // Works only because MIDIPLAY has already made sure that nothing plays, as MIDICLOSE
            // refuses otherwise. Playing handle 1 and then 2 through the same window closes song
            // 1, so its handle is dead afterwards. If the window has gone in between, song 1 stays
            // open.
            MIDICLOSE(state.current);
            state.current = handle;
        }
        return state.window;
    }
    state.parent = parent;
    state.current = handle;
    // A new menu begins with the Start item, and this flag has to agree with it.
    state.shows_stop = false;
    state.window = CreateWindow(PLAYBACK_WINDOW_CLASS, PLAYBACK_WINDOW_CAPTION, WS_OVERLAPPEDWINDOW | WS_MINIMIZE,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, 0, 0, nullptr);
    if (!state.window) return 0;
    ShowWindow(state.window, SW_SHOWMINNOACTIVE);
    build_system_menu(state.window);
    return state.window;
}

void destroy_playback_window() { forget_window(); }

}  // namespace hl::midi

using hl::midi::state;
using namespace hl::midi;

extern "C" LRESULT HLMIDIWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return hl::guarded<LRESULT>(0, [&]() -> LRESULT {
        if (window != state.window) return DefWindowProc(window, message, wparam, lparam);
        switch (message) {
        case WM_CLOSE:
            state.shows_stop = false;
            MIDISTOPPLAY();
            forget_window();
            state.muted = false;
            set_play_muted(false);
            return 0;
        case WM_QUERYOPEN: return 0;  // stays an icon
        case WM_SHOWWINDOW:
            if (wparam && lparam == SW_PARENTOPENING) {
                ShowWindow(window, SW_SHOWMINNOACTIVE);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            switch (wparam) {
            case COMMAND_START_PLAYING: MIDIPLAY(state.current, window, 0, 0, 0xFFFFFFFF, 0); return 0;
            case COMMAND_STOP_PLAYING: MIDISTOPPLAY(); return 0;
            case COMMAND_MUTE: toggle_mute(); return 0;
            default: break;
            }
            break;
        case WM_TIMER:
            if (wparam == NOTIFY_POSITION && !state.shows_stop) {
                state.shows_stop = true;
                ModifyMenu(menu(), COMMAND_START_PLAYING, MF_BYCOMMAND | MF_STRING, COMMAND_STOP_PLAYING,
                           "&Stop Playing");
            } else if (wparam == NOTIFY_ENDED) {
                state.shows_stop = false;
                ModifyMenu(menu(), COMMAND_STOP_PLAYING,
                           MF_BYCOMMAND | MF_STRING | (state.muted ? MF_GRAYED : MF_ENABLED), COMMAND_START_PLAYING,
                           "&Start Playing");
            }
            break;
        case WM_DESTROY:
            // However the window goes (closed, or with its owner), it is forgotten.
            state.window = 0;
            break;
        default: break;
        }
        return DefWindowProc(window, message, wparam, lparam);
    });
}

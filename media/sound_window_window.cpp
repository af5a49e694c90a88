// The sound window: class "HlSoundDLL", its creation and HLSOUNDWNDPROC.
#include "media/sound_window_window.h"

#include "common/guard.h"
#include "media/hlmedia.h"
#include "media/sound_window_playback.h"
#include "platform/messages.h"
#include "platform/trace.h"

namespace hl::media {
namespace {

constexpr UINT SOUND_ICON = 103;
constexpr UINT WINDOW_COLOUR_BRUSH = 5 + 1;  // the window colour, as a class brush
constexpr int INFO_SLOT = 0;                 // extra bytes: the SoundInfo pointer

// A static object whose constructor registers the class while the library's statics are set up, so
// create_sound_window finds it by name. cbWndExtra reserves the room in each window that INFO_SLOT
// addresses.
const struct ClassRegistration {
    ClassRegistration() {
        WNDCLASS window_class{};
        window_class.style = CS_GLOBALCLASS;
        window_class.lpfnWndProc = HLSOUNDWNDPROC;
        window_class.cbWndExtra = sizeof(LONG_PTR);
        window_class.hIcon = SOUND_ICON;
        window_class.hbrBackground = WINDOW_COLOUR_BRUSH;
        window_class.lpszClassName = SOUND_WINDOW_CLASS;
        RegisterClass(&window_class);
    }
} class_registration;

void prepare_system_menu(HWND window) {
    const HMENU menu = GetSystemMenu(window, FALSE);
    for (const UINT command : {SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_TASKLIST}) {
        DeleteMenu(menu, command, MF_BYCOMMAND);
    }
    // Runs from the last position down, because each deletion shifts the items behind it. With
    // separators at 1 and 3, deleting 3 first leaves 1 where it was; going upwards would skip
    // items.
    for (int position = GetMenuItemCount(menu) - 1; position >= 0; --position) {
        if (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_SEPARATOR) {
            DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
        }
    }
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, COMMAND_START_PLAYING, "&Start Playing");
    AppendMenu(menu, MF_STRING, COMMAND_MUTE, "&Mute");
}

// The check mark on the Mute item is the mute state itself, and SOUND_AUTOPLAY is kept as its
// opposite. Unmuting only sets the flag and starts no sound.
void toggle_mute(SoundInfo &info, HWND window) {
    const HMENU menu = GetSystemMenu(window, FALSE);
    if (GetMenuState(menu, COMMAND_MUTE, MF_BYCOMMAND) & MF_CHECKED) {
        CheckMenuItem(menu, COMMAND_MUTE, MF_BYCOMMAND | MF_UNCHECKED);
        info.flags |= SOUND_AUTOPLAY;
    } else {
        CheckMenuItem(menu, COMMAND_MUTE, MF_BYCOMMAND | MF_CHECKED);
        HLSOUNDSTOP(&info);
        info.flags &= ~SOUND_AUTOPLAY;
    }
}

// Before the system menu opens: the play item matches the state and is grayed while muted.
void update_play_item(const SoundInfo &info, HMENU menu) {
    const UINT enabled = info.has(SOUND_AUTOPLAY) ? MF_ENABLED : MF_GRAYED;
    const bool playing = info.has(SOUND_PLAYING);
    // This is the command the item still carries if its label is out of date. While playing, the
    // code looks for 2 (start) and turns it into 3 (stop); a menu that already holds 3 keeps its
    // label.
    const UINT shown = playing ? COMMAND_START_PLAYING : COMMAND_STOP_PLAYING;
    if (GetMenuState(menu, shown, MF_BYCOMMAND) != 0xFFFF) {
        ModifyMenu(menu, shown, MF_BYCOMMAND | MF_STRING | enabled,
                   playing ? COMMAND_STOP_PLAYING : COMMAND_START_PLAYING,
                   playing ? "&Stop Playing" : "&Start Playing");
    }
    // Needed even when the label was right, since muting may have changed since the menu last
    // opened.
    EnableMenuItem(menu, playing ? COMMAND_STOP_PLAYING : COMMAND_START_PLAYING, MF_BYCOMMAND | enabled);
}

// The 55 ms poll: hands the header expected next back once the device is done with it.
void poll_playback(SoundInfo &info) {
    // The caller must have checked info.playback.
    SoundPlayback &playback = *info.playback;
    if (playback.outstanding <= 0) {
        finish_playback(info);  // nothing was left to queue
        return;
    }
    const int index = playback.current;
    if (playback.queued[index]) {
        // Returning without advancing current makes the next poll look at the same header again,
        // so buffers are handed back in order. A slot that is not queued is simply stepped over.
        if (!wave_header_done(&playback.headers[index])) return;
        continue_playback(info, &playback.headers[index]);
    }
    // Reads info.playback again instead of using the reference above, so nothing stale is touched
    // if continue_playback has ended the play. The index wraps from SOUND_BUFFERS - 1 to 0.
    if (info.playback) info.playback->current = static_cast<uint16_t>((index + 1) % SOUND_BUFFERS);
}

LRESULT system_command(SoundInfo &info, HWND window, WPARAM command, LPARAM lparam) {
    switch (command) {
    case COMMAND_START_PLAYING:
        if (!info.has(SOUND_PLAYING)) HLSOUNDRENDER(&info);
        return 0;
    case COMMAND_STOP_PLAYING: HLSOUNDSTOP(&info); return 0;
    case COMMAND_MUTE: toggle_mute(info, window); return 0;
    // Move and Close are left to the system; its handling of Close sends the WM_CLOSE that stops
    // the sound.
    default: return DefWindowProc(window, WM_SYSCOMMAND, command, lparam);
    }
}

}  // namespace

bool create_sound_window(SoundInfo &info) {
    const auto instance = static_cast<HINSTANCE>(GetWindowLong(info.parent, GWL_HINSTANCE));
    const HWND window =
        CreateWindow(SOUND_WINDOW_CLASS, SOUND_WINDOW_CAPTION, WS_OVERLAPPEDWINDOW | WS_MINIMIZE, CW_USEDEFAULT,
                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, info.parent, 0, instance, nullptr);
    if (!window) return false;
    // The window keeps a plain pointer, so info must stay at its address as long as the window
    // lives. The procedure acts on info only once both this slot and info.window are set; messages
    // sent during CreateWindow get the default handling.
    SetWindowLong(window, INFO_SLOT, reinterpret_cast<LONG_PTR>(&info));
    prepare_system_menu(window);
    info.window = window;
    return true;
}

}  // namespace hl::media

using namespace hl::media;

extern "C" LRESULT HLSOUNDWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return hl::guarded<LRESULT>(0, [&]() -> LRESULT {
        auto *info = reinterpret_cast<SoundInfo *>(GetWindowLong(window, INFO_SLOT));
        if (!info || info->window != window) return DefWindowProc(window, message, wparam, lparam);
        switch (message) {
        case WM_CLOSE:
            HLSOUNDSTOP(info);
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            // However the window goes (closed, or with its owner), the sound stops with it.
            HLSOUNDSTOP(info);
            SetWindowLong(window, INFO_SLOT, 0);
            info->window = 0;
            return 0;
        case WM_QUERYOPEN: return 0;  // stays an icon
        case WM_SHOWWINDOW:
            if (wparam && lparam == SW_PARENTOPENING) {
                ShowWindow(window, SW_SHOWMINNOACTIVE);
                return 0;
            }
            break;
        case WM_SYSCOMMAND: return system_command(*info, window, wparam, lparam);
        case WM_TIMER:
            if (info->playback) poll_playback(*info);
            return 0;
        case WM_INITMENUPOPUP:
            if (static_cast<HMENU>(wparam) == GetSystemMenu(window, FALSE)) update_play_item(*info, wparam);
            return 0;
        case WOM_DONE:
            hl::trace("(MM_WOM_DONE) wParam = %u, lParam = %ld\n", wparam, static_cast<long>(lparam));
            if (info->playback && header_index(*info->playback, reinterpret_cast<const void *>(lparam)) >= 0) {
                continue_playback(*info, reinterpret_cast<const void *>(lparam));
            }
            return 0;
        default: break;
        }
        return DefWindowProc(window, message, wparam, lparam);
    });
}

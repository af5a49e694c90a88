// Window classes and windows: procedures, extra bytes, captions, show states,
// system menus, and what a host is told about top-level windows.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/guard.h"
#include "platform/handle_table.h"
#include "platform/loop/loop_internal.h"
#include "platform/loop/menu_internal.h"
#include "platform/messages.h"
#include "platform/text_copy.h"

namespace hl::platform {
namespace {

struct class_entry {
    std::string name;
    WNDCLASS info;
};

struct window {
    // The lower-case map key of the class, not its registered spelling. UnregisterClass compares
    // it to find classes still in use.
    std::string class_key;
    WNDPROC procedure;
    DWORD style;  // WS_VISIBLE, WS_MINIMIZE and WS_MAXIMIZE track the show state
    std::string text;
    HWND parent;
    HINSTANCE instance;
    UINT id;
    std::vector<LONG_PTR> extra;  // one slot per 4 extra bytes
    // Stays 0 until GetSystemMenu is first called for the window. From then on the window owns the
    // menu, and DestroyWindow frees it.
    HMENU system_menu = 0;
    // Creation order, used to list windows oldest first whatever order the handle table walks them
    // in.
    uint64_t serial = 0;
    // Set once, when DestroyWindow starts. The window stays in the table until its last messages
    // are handled, so a found handle may already be on its way out.
    bool destroying = false;
};

struct window_state {
    // Not recursive: code that holds it must not call SendMessage, tell_host or anything else here
    // that locks.
    std::mutex mutex;
    std::map<std::string, class_entry> classes;  // by lower-case name
    detail::handle_table<window> windows;
    HWND active = 0;
    window_observer observer;
    uint64_t serial = 0;
    ATOM next_atom = 0xC000;

    window_state() {
        WNDCLASS info{};
        info.lpfnWndProc = DefWindowProc;
        classes.emplace("static", class_entry{"STATIC", info});
    }
};

window_state &windows() {
    static window_state instance;
    return instance;
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    for (char &c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// WS_OVERLAPPED is zero and cannot be tested for, so top-level means that WS_CHILD is absent.
bool is_top_level(const window &w) { return (w.style & WS_CHILD) == 0; }

// Reads a window under the lock; failure when the handle is unknown.
template <class R, class F>
R with_window(HWND handle, R failure, F &&f) {
    // The callback runs with the lock held, so it may touch the window and the state from
    // windows() but must not call a function that locks or runs a procedure. The reference it gets
    // must not outlive the call, since the window can be erased as soon as the lock is released.
    window_state &s = windows();
    std::lock_guard lock(s.mutex);
    window *w = s.windows.find(handle);
    return w == nullptr ? failure : f(*w);
}

// The caller passes top_level in because, for a destroyed window, the style can no longer be
// looked up. The observer is copied and then called without the lock, so it may query windows or
// replace itself.
void tell_host(HWND handle, window_change change, bool top_level) {
    if (!top_level) return;
    window_observer observer;
    {
        window_state &s = windows();
        std::lock_guard lock(s.mutex);
        observer = s.observer;
    }
    if (observer) observer(handle, change);
}

bool top_level_window(HWND handle) {
    return with_window<bool>(handle, false, [](window &w) { return is_top_level(w); });
}

// Returns a snapshot, oldest first, of both owned top-level windows and children, as both store
// this handle in parent. Callers can then send messages or destroy windows while walking it; a
// handle may be stale by the time it is reached.
std::vector<HWND> windows_owned_by(HWND owner) {
    window_state &s = windows();
    std::lock_guard lock(s.mutex);
    std::vector<std::pair<uint64_t, HWND>> found;
    s.windows.for_each([&](HWND h, window &w) {
        if (w.parent == owner) found.emplace_back(w.serial, h);
    });
    std::sort(found.begin(), found.end());
    std::vector<HWND> out;
    for (auto &[serial, h] : found) out.push_back(h);
    return out;
}

void set_caption(HWND handle, const char *text) {
    // The top-level test shares the lock with the text change, so both concern the same window. An
    // unknown handle gives false and the host hears nothing.
    const bool top = with_window<bool>(handle, false, [&](window &w) {
        w.text = text != nullptr ? text : "";
        return is_top_level(w);
    });
    tell_host(handle, window_change::text, top);
}

// With keep, the minimized and maximized bits stay as they are while visibility may still change.
enum class placement { keep, normal, minimized, maximized };

struct show_command {
    bool visible;
    placement place;
    bool activate;
};

show_command interpret(int command) {
    switch (command) {
    case SW_HIDE: return {false, placement::keep, false};
    case SW_SHOWNORMAL: return {true, placement::normal, true};
    case SW_SHOWMINIMIZED: return {true, placement::minimized, true};
    case SW_SHOWMAXIMIZED: return {true, placement::maximized, true};
    case SW_SHOWNOACTIVATE: return {true, placement::normal, false};
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: return {true, placement::minimized, false};
    case SW_SHOWNA: return {true, placement::keep, false};
    case SW_RESTORE: return {true, placement::normal, true};
    default: return {true, placement::keep, true};  // SW_SHOW and unknown commands
    }
}

// Minimized and maximized exclude each other: setting one clears the other, and normal clears
// both. The other style bits pass through unchanged.
DWORD placement_style(placement place, DWORD style) {
    switch (place) {
    case placement::normal: return style & ~(WS_MINIMIZE | WS_MAXIMIZE);
    case placement::minimized: return (style & ~WS_MAXIMIZE) | WS_MINIMIZE;
    case placement::maximized: return (style & ~WS_MINIMIZE) | WS_MAXIMIZE;
    case placement::keep: break;
    }
    return style;
}

}  // namespace

void set_window_observer(window_observer observer) {
    window_state &s = windows();
    std::lock_guard lock(s.mutex);
    s.observer = std::move(observer);
}

// Windows being destroyed are still listed until they leave the table; FindWindow filters them out
// itself.
std::vector<HWND> top_level_windows() {
    window_state &s = windows();
    std::lock_guard lock(s.mutex);
    std::vector<std::pair<uint64_t, HWND>> found;
    s.windows.for_each([&](HWND h, window &w) {
        if (is_top_level(w)) found.emplace_back(w.serial, h);
    });
    std::sort(found.begin(), found.end());
    std::vector<HWND> out;
    for (auto &[serial, h] : found) out.push_back(h);
    return out;
}

HMENU prepare_system_menu(HWND handle) {
    const HMENU menu = GetSystemMenu(handle, FALSE);
    // Sent before the menu is returned, so the procedure can enable, grey or change items before
    // the host reads them. The 1 in the high word marks this as the system menu.
    if (menu != 0) SendMessage(handle, WM_INITMENUPOPUP, menu, MAKELPARAM(0, 1));
    return menu;
}

}  // namespace hl::platform

using namespace hl::platform;

extern "C" {

ATOM RegisterClass(const WNDCLASS *info) {
    return hl::guarded<ATOM>(0, [&]() -> ATOM {
        if (info == nullptr || info->lpfnWndProc == nullptr || info->lpszClassName == nullptr ||
            info->lpszClassName[0] == '\0' || info->cbWndExtra < 0)
            return 0;
        window_state &s = windows();
        std::lock_guard lock(s.mutex);
        auto [it, added] = s.classes.emplace(lower(info->lpszClassName), class_entry{info->lpszClassName, *info});
        if (!added) return 0;
        it->second.info.lpszClassName = it->second.name.c_str();
        it->second.info.lpszMenuName = nullptr;
        return s.next_atom++;
    });
}

BOOL UnregisterClass(const char *class_name, HINSTANCE) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (class_name == nullptr) return FALSE;
        window_state &s = windows();
        std::lock_guard lock(s.mutex);
        const std::string key = lower(class_name);
        bool in_use = false;
        s.windows.for_each([&](HWND, window &w) { in_use = in_use || w.class_key == key; });
        return !in_use && s.classes.erase(key) != 0 ? TRUE : FALSE;
    });
}

BOOL GetClassInfo(HINSTANCE, const char *class_name, WNDCLASS *out) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (class_name == nullptr || out == nullptr) return FALSE;
        window_state &s = windows();
        std::lock_guard lock(s.mutex);
        auto it = s.classes.find(lower(class_name));
        if (it == s.classes.end()) return FALSE;
        *out = it->second.info;
        return TRUE;
    });
}

HWND CreateWindow(const char *class_name, const char *caption, DWORD style, int16_t x, int16_t y, int16_t width,
                  int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void *param) {
    return hl::guarded<HWND>(0, [&]() -> HWND {
        if (class_name == nullptr) return 0;
        const HWND handle = [&]() -> HWND {
            window_state &s = windows();
            std::lock_guard lock(s.mutex);
            auto cls = s.classes.find(lower(class_name));
            if (cls == s.classes.end()) return 0;
            if (parent != 0 && s.windows.find(parent) == nullptr) return 0;
            window w{cls->first,
                     cls->second.info.lpfnWndProc,
                     style & ~WS_VISIBLE,
                     caption != nullptr ? caption : "",
                     parent,
                     instance,
                     menu,
                     std::vector<LONG_PTR>(static_cast<std::size_t>(cls->second.info.cbWndExtra + 3) / 4, 0)};
            w.serial = ++s.serial;
            return s.windows.insert(std::move(w));
        }();
        if (handle == 0) return 0;
        CREATESTRUCT create{param, instance, menu, parent, height, width, y, x, style, caption, class_name};
        if (SendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
            DestroyWindow(handle);
            return 0;
        }
        if (!IsWindow(handle)) return 0;  // destroyed itself while being created
        const bool top = (style & WS_CHILD) == 0;
        tell_host(handle, window_change::created, top);
        if (style & WS_VISIBLE) {
            with_window<bool>(handle, false, [](window &w) {
                w.style |= WS_VISIBLE;
                return true;
            });
            SendMessage(handle, WM_SHOWWINDOW, TRUE, 0);
            tell_host(handle, window_change::shown, top);
        }
        return handle;
    });
}

BOOL DestroyWindow(HWND handle) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        const int started = with_window<int>(handle, -1, [](window &w) {
            if (w.destroying) return 0;
            w.destroying = true;
            return 1;
        });
        if (started < 0) return FALSE;
        if (started == 0) return TRUE;  // already on its way
        const bool top = top_level_window(handle);
        for (HWND owned : windows_owned_by(handle)) DestroyWindow(owned);
        detail::kill_window_timers(handle);
        SendMessage(handle, WM_DESTROY, 0, 0);
        SendMessage(handle, WM_NCDESTROY, 0, 0);
        HMENU system_menu = 0;
        {
            window_state &s = windows();
            std::lock_guard lock(s.mutex);
            if (window *w = s.windows.find(handle)) system_menu = w->system_menu;
            s.windows.erase(handle);
            if (s.active == handle) s.active = 0;
        }
        if (system_menu != 0) detail::destroy_menu(system_menu);
        tell_host(handle, window_change::destroyed, top);
        return TRUE;
    });
}

BOOL IsWindow(HWND handle) {
    return hl::guarded<BOOL>(FALSE,
                             [&]() -> BOOL { return with_window<BOOL>(handle, FALSE, [](window &) { return TRUE; }); });
}

BOOL ShowWindow(HWND handle, int command) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        const DWORD before = static_cast<DWORD>(GetWindowLong(handle, GWL_STYLE));
        if (!IsWindow(handle)) return FALSE;
        const show_command show = interpret(command);
        placement place = show.place;
        const bool was_minimized = (before & WS_MINIMIZE) != 0;
        if (was_minimized && (place == placement::normal || place == placement::maximized) &&
            SendMessage(handle, WM_QUERYOPEN, 0, 0) == 0)
            place = placement::keep;
        const bool was_visible = (before & WS_VISIBLE) != 0;
        if (was_visible != show.visible) SendMessage(handle, WM_SHOWWINDOW, show.visible ? TRUE : FALSE, 0);
        const DWORD after = placement_style(place, show.visible ? before | WS_VISIBLE : before & ~WS_VISIBLE);
        const bool applied = with_window<bool>(handle, false, [&](window &w) {
            w.style = (w.style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE)) |
                      (after & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE));
            return true;
        });
        if (!applied) return was_visible ? TRUE : FALSE;
        const bool now_minimized = (after & WS_MINIMIZE) != 0;
        if (was_minimized != now_minimized)
            for (HWND owned : windows_owned_by(handle))
                SendMessage(owned, WM_SHOWWINDOW, now_minimized ? FALSE : TRUE,
                            now_minimized ? SW_PARENTCLOSING : SW_PARENTOPENING);
        if (show.activate && show.visible) SetActiveWindow(handle);
        if (before != after) tell_host(handle, window_change::shown, top_level_window(handle));
        return was_visible ? TRUE : FALSE;
    });
}

BOOL IsWindowVisible(HWND handle) {
    return hl::guarded<BOOL>(FALSE,
                             [&]() -> BOOL { return (GetWindowLong(handle, GWL_STYLE) & WS_VISIBLE) ? TRUE : FALSE; });
}
BOOL IsIconic(HWND handle) {
    return hl::guarded<BOOL>(FALSE,
                             [&]() -> BOOL { return (GetWindowLong(handle, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; });
}
BOOL IsZoomed(HWND handle) {
    return hl::guarded<BOOL>(FALSE,
                             [&]() -> BOOL { return (GetWindowLong(handle, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; });
}

BOOL BringWindowToTop(HWND handle) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (!IsWindow(handle)) return FALSE;
        SetActiveWindow(handle);
        return TRUE;
    });
}

HWND SetActiveWindow(HWND handle) {
    return hl::guarded<HWND>(0, [&]() -> HWND {
        HWND before = 0;
        const bool valid = with_window<bool>(handle, false, [&](window &) {
            before = windows().active;
            windows().active = handle;
            return true;
        });
        if (valid && before != handle) tell_host(handle, window_change::activated, top_level_window(handle));
        return before;
    });
}

HWND GetActiveWindow() {
    return hl::guarded<HWND>(0, [&]() -> HWND {
        window_state &s = windows();
        std::lock_guard lock(s.mutex);
        return s.active;
    });
}

HWND GetParent(HWND handle) {
    return hl::guarded<HWND>(
        0, [&]() -> HWND { return with_window<HWND>(handle, 0, [](window &w) { return w.parent; }); });
}

LONG_PTR GetWindowLong(HWND handle, int index) {
    return hl::guarded<LONG_PTR>(0, [&]() -> LONG_PTR {
        return with_window<LONG_PTR>(handle, 0, [&](window &w) -> LONG_PTR {
            switch (index) {
            case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w.procedure);
            case GWL_HINSTANCE: return w.instance;
            case GWL_HWNDPARENT: return w.parent;
            case GWL_ID: return w.id;
            case GWL_STYLE: return static_cast<LONG_PTR>(w.style);
            default: break;
            }
            if (index < 0 || index % 4 != 0 || static_cast<std::size_t>(index / 4) >= w.extra.size()) return 0;
            return w.extra[static_cast<std::size_t>(index / 4)];
        });
    });
}

LONG_PTR SetWindowLong(HWND handle, int index, LONG_PTR value) {
    return hl::guarded<LONG_PTR>(0, [&]() -> LONG_PTR {
        return with_window<LONG_PTR>(handle, 0, [&](window &w) -> LONG_PTR {
            LONG_PTR before = 0;
            switch (index) {
            case GWL_WNDPROC:
                if (value == 0) return 0;
                before = reinterpret_cast<LONG_PTR>(w.procedure);
                w.procedure = reinterpret_cast<WNDPROC>(value);
                return before;
            case GWL_HINSTANCE:
                before = w.instance;
                w.instance = static_cast<HINSTANCE>(value);
                return before;
            case GWL_HWNDPARENT:
                before = w.parent;
                w.parent = static_cast<HWND>(value);
                return before;
            case GWL_ID:
                before = w.id;
                w.id = static_cast<UINT>(value);
                return before;
            case GWL_STYLE:
                before = static_cast<LONG_PTR>(w.style);
                w.style = static_cast<DWORD>(value);
                return before;
            default: break;
            }
            if (index < 0 || index % 4 != 0 || static_cast<std::size_t>(index / 4) >= w.extra.size()) return 0;
            LONG_PTR &slot = w.extra[static_cast<std::size_t>(index / 4)];
            before = slot;
            slot = value;
            return before;
        });
    });
}

void SetWindowText(HWND handle, const char *text) {
    hl::guarded([&] { SendMessage(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); });
}

int GetWindowText(HWND handle, char *buffer, int size) {
    return hl::guarded<int>(0, [&]() -> int {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        if (size <= 0) return 0;
        return with_window<int>(handle, 0, [&](window &w) {
            return static_cast<int>(detail::copy_text(w.text, buffer, static_cast<std::size_t>(size)));
        });
    });
}

int GetWindowTextLength(HWND handle) {
    return hl::guarded<int>(0, [&]() -> int {
        return with_window<int>(handle, 0, [](window &w) { return static_cast<int>(w.text.size()); });
    });
}

int GetClassName(HWND handle, char *buffer, int size) {
    return hl::guarded<int>(0, [&]() -> int {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        if (size <= 0) return 0;
        return with_window<int>(handle, 0, [&](window &w) {
            auto it = windows().classes.find(w.class_key);
            const std::string_view name = it != windows().classes.end() ? std::string_view(it->second.name) : "";
            return static_cast<int>(detail::copy_text(name, buffer, static_cast<std::size_t>(size)));
        });
    });
}

HWND FindWindow(const char *class_name, const char *caption) {
    return hl::guarded<HWND>(0, [&]() -> HWND {
        const std::string cls = class_name != nullptr ? lower(class_name) : "";
        const std::string text = caption != nullptr ? lower(caption) : "";
        for (HWND h : top_level_windows()) {
            const bool found = with_window<bool>(h, false, [&](window &w) {
                return !w.destroying && (class_name == nullptr || w.class_key == cls) &&
                       (caption == nullptr || lower(w.text) == text);
            });
            if (found) return h;
        }
        return 0;
    });
}

BOOL EnumWindows(WNDENUMPROC fn, LPARAM data) {
    return hl::guarded<BOOL>(FALSE, [&]() -> BOOL {
        if (fn == nullptr) return FALSE;
        const std::vector<HWND> all = top_level_windows();
        for (HWND h : all)
            if (IsWindow(h) && !fn(h, data)) break;
        return TRUE;
    });
}

HMENU GetSystemMenu(HWND handle, BOOL revert) {
    return hl::guarded<HMENU>(0, [&]() -> HMENU {
        HMENU menu = with_window<HMENU>(handle, 0, [](window &w) { return w.system_menu; });
        if (menu == 0 && IsWindow(handle)) {
            menu = detail::create_system_menu();
            const bool kept = with_window<bool>(handle, false, [&](window &w) {
                if (w.system_menu != 0) return false;  // another call made one meanwhile
                w.system_menu = menu;
                return true;
            });
            if (!kept) {
                detail::destroy_menu(menu);
                menu = with_window<HMENU>(handle, 0, [](window &w) { return w.system_menu; });
            }
        } else if (menu != 0 && revert) {
            detail::reset_system_menu(menu);
        }
        return revert ? 0 : menu;
    });
}

LRESULT SendMessage(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    return hl::guarded<LRESULT>(0, [&]() -> LRESULT {
        const WNDPROC procedure = with_window<WNDPROC>(handle, nullptr, [](window &w) { return w.procedure; });
        if (procedure == nullptr) return 0;
        return procedure(handle, message, wparam, lparam);
    });
}

LRESULT CallWindowProc(WNDPROC procedure, HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    return hl::guarded<LRESULT>(
        0, [&]() -> LRESULT { return procedure != nullptr ? procedure(handle, message, wparam, lparam) : 0; });
}

LRESULT DefWindowProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    return hl::guarded<LRESULT>(0, [&]() -> LRESULT {
        switch (message) {
        case WM_CLOSE: DestroyWindow(handle); return 0;
        case WM_SYSCOMMAND:
            switch (wparam & 0xFFF0) {
            case SC_CLOSE: SendMessage(handle, WM_CLOSE, 0, 0); break;
            case SC_MINIMIZE: ShowWindow(handle, SW_MINIMIZE); break;
            case SC_MAXIMIZE: ShowWindow(handle, SW_SHOWMAXIMIZED); break;
            case SC_RESTORE: ShowWindow(handle, SW_RESTORE); break;
            default: break;
            }
            return 0;
        case WM_QUERYOPEN:
        case WM_QUERYENDSESSION:
        case WM_NCCREATE: return TRUE;
        case WM_SETTEXT:
            hl::guarded<bool>(false, [&] {
                set_caption(handle, reinterpret_cast<const char *>(lparam));
                return true;
            });
            return TRUE;
        case WM_GETTEXT: return GetWindowText(handle, reinterpret_cast<char *>(lparam), wparam);
        default: return 0;
        }
    });
}

}  // extern "C"

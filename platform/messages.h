// Windows, window classes, system menus, the message queue, window timers and
// message boxes.
//
// Threads: one owner thread runs the loop; it is the thread that first takes a
// message (GetMessage, PeekMessage, run, pump_pending, advance_clock). Safe
// from any thread: PostMessage, PostQuitMessage, IsWindow, the window-table
// reads (GetWindowText, GetWindowLong, IsIconic, ...). Window procedures and
// timer procedures run on the owner thread only, and SendMessage,
// CreateWindow, DestroyWindow, ShowWindow, SetTimer and KillTimer belong
// there. No lock is held while a procedure runs.
//
// Usable from C and C++; the hl::platform entries at the end are C++ only.
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#endif

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
typedef void (*TIMERPROC)(HWND window, UINT message, UINT id, DWORD time);
typedef BOOL (*WNDENUMPROC)(HWND window, LPARAM data);

typedef struct POINT {
    int16_t x;
    int16_t y;
} POINT;

typedef struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;  // platform clock when posted
    POINT pt;
} MSG;

// Messages.
HL_ENUM(UINT){
    WM_NULL = 0x0000,        WM_CREATE = 0x0001,          WM_DESTROY = 0x0002,       WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,        WM_ACTIVATE = 0x0006,        WM_SETFOCUS = 0x0007,      WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,      WM_SETTEXT = 0x000C,         WM_GETTEXT = 0x000D,       WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,       WM_QUERYENDSESSION = 0x0011, WM_QUIT = 0x0012,          WM_QUERYOPEN = 0x0013,
    WM_ERASEBKGND = 0x0014,  WM_ENDSESSION = 0x0016,      WM_SHOWWINDOW = 0x0018,    WM_CTLCOLOR = 0x0019,
    WM_ACTIVATEAPP = 0x001C, WM_GETMINMAXINFO = 0x0024,   WM_NCCREATE = 0x0081,      WM_NCDESTROY = 0x0082,
    WM_KEYDOWN = 0x0100,     WM_KEYUP = 0x0101,           WM_CHAR = 0x0102,          WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,     WM_SYSCOMMAND = 0x0112,      WM_TIMER = 0x0113,         WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,     WM_INITMENU = 0x0116,        WM_INITMENUPOPUP = 0x0117, WM_MENUSELECT = 0x011F,
    WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,       WM_DROPFILES = 0x0233,     WM_USER = 0x0400,
};

// Window styles. WS_POPUP does not fit a C enumerator, so C has it as a macro.
#ifndef __cplusplus
#define WS_POPUP ((DWORD)0x80000000)
#endif
HL_ENUM(DWORD){
    WS_OVERLAPPED = 0x00000000,
#ifdef __cplusplus
    WS_POPUP = 0x80000000,
#endif
    WS_CHILD = 0x40000000,
    WS_MINIMIZE = 0x20000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_MAXIMIZE = 0x01000000,
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_OVERLAPPEDWINDOW = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
    WS_ICONIC = WS_MINIMIZE,
};

// Class styles.
HL_ENUM(UINT){
    CS_VREDRAW = 0x0001,         CS_HREDRAW = 0x0002,         CS_DBLCLKS = 0x0008,     CS_OWNDC = 0x0020,
    CS_CLASSDC = 0x0040,         CS_PARENTDC = 0x0080,        CS_NOCLOSE = 0x0200,     CS_SAVEBITS = 0x0800,
    CS_BYTEALIGNCLIENT = 0x1000, CS_BYTEALIGNWINDOW = 0x2000, CS_GLOBALCLASS = 0x4000,
};

#ifdef __cplusplus
inline constexpr int16_t CW_USEDEFAULT = INT16_MIN;
#else
#define CW_USEDEFAULT ((int16_t)INT16_MIN)
#endif

// Show commands, and the status values of WM_SHOWWINDOW's long parameter.
HL_ENUM(int){
    SW_HIDE = 0,     SW_SHOWNORMAL = 1,     SW_NORMAL = 1,        SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
    SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5,          SW_MINIMIZE = 6,      SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,   SW_RESTORE = 9,        SW_PARENTCLOSING = 1, SW_PARENTOPENING = 3,
};

// Window data indexes of GetWindowLong/SetWindowLong besides the extra bytes.
HL_ENUM(int){
    GWL_WNDPROC = -4, GWL_HINSTANCE = -6, GWL_HWNDPARENT = -8, GWL_ID = -12, GWL_STYLE = -16,
};

// System commands (WM_SYSCOMMAND word parameter).
HL_ENUM(UINT){
    SC_SIZE = 0xF000,       SC_MOVE = 0xF010,       SC_MINIMIZE = 0xF020,  SC_MAXIMIZE = 0xF030,
    SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_CLOSE = 0xF060,     SC_RESTORE = 0xF120,
    SC_TASKLIST = 0xF130,   SC_ICON = SC_MINIMIZE,  SC_ZOOM = SC_MAXIMIZE,
};

// Menu item flags.
HL_ENUM(UINT){
    MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_STRING = 0x0000,  MF_ENABLED = 0x0000,   MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,  MF_UNCHECKED = 0x0000,  MF_CHECKED = 0x0008, MF_SEPARATOR = 0x0800,
};

// Message box styles and answers.
HL_ENUM(UINT){
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_TYPEMASK = 0x000F,
    MB_ICONHAND = 0x0010,
    MB_ICONSTOP = MB_ICONHAND,
    MB_ICONERROR = MB_ICONHAND,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONWARNING = MB_ICONEXCLAMATION,
    MB_ICONASTERISK = 0x0040,
    MB_ICONINFORMATION = MB_ICONASTERISK,
    MB_ICONMASK = 0x00F0,
    MB_DEFBUTTON1 = 0x0000,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
    MB_DEFMASK = 0x0F00,
    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
};
HL_ENUM(int){IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7};

// PeekMessage options.
HL_ENUM(UINT){PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001, PM_NOYIELD = 0x0002};

typedef struct WNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;  // extra window bytes, in 4-byte slots of GetWindowLong
    HINSTANCE hInstance;
    UINT hIcon;  // icon resource number, 0 for none
    UINT hCursor;
    UINT hbrBackground;
    const char *lpszMenuName;
    const char *lpszClassName;
} WNDCLASS;

typedef struct CREATESTRUCT {
    void *lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int16_t cy;
    int16_t cx;
    int16_t y;
    int16_t x;
    DWORD style;
    const char *lpszName;
    const char *lpszClass;
} CREATESTRUCT;

// The class "STATIC" (static text, default processing) is always registered.
// Class names match ignoring case. 0 when the name is taken or the record bad.
HL_API ATOM RegisterClass(const WNDCLASS *window_class);
HL_API BOOL UnregisterClass(const char *class_name, HINSTANCE instance);
HL_API BOOL GetClassInfo(HINSTANCE instance, const char *class_name, WNDCLASS *out);

// Sends WM_CREATE (long parameter: the CREATESTRUCT); a result of -1
// destroys the window and gives 0. parent is the owner of a top-level window and the parent of a
// WS_CHILD one. WS_MINIMIZE starts the window minimized, WS_VISIBLE shown.
HL_API HWND CreateWindow(const char *class_name, const char *caption, DWORD style, int16_t x, int16_t y, int16_t width,
                         int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void *param);
// Destroys the owned and child windows first, kills the window's timers, sends
// WM_DESTROY and WM_NCDESTROY. FALSE for an unknown window.
HL_API BOOL DestroyWindow(HWND window);
HL_API BOOL IsWindow(HWND window);

// Returns whether the window was visible before. Restoring a minimized window
// (SW_RESTORE, SW_SHOWNORMAL, SW_SHOWNOACTIVATE, SW_SHOWMAXIMIZED) first asks it
// with WM_QUERYOPEN; a result of 0 leaves it minimized. A change of visibility
// sends WM_SHOWWINDOW; minimizing or restoring a window tells the windows it
// owns (WM_SHOWWINDOW with SW_PARENTCLOSING / SW_PARENTOPENING).
HL_API BOOL ShowWindow(HWND window, int command);
HL_API BOOL IsWindowVisible(HWND window);
HL_API BOOL IsIconic(HWND window);
HL_API BOOL IsZoomed(HWND window);
HL_API BOOL BringWindowToTop(HWND window);  // makes it the active window
HL_API HWND SetActiveWindow(HWND window);   // returns the one active before
HL_API HWND GetActiveWindow(void);
HL_API HWND GetParent(HWND window);  // parent, or owner of a top-level window

// Extra bytes are read and written in 4-byte slots at offsets 0, 4, ... below
// cbWndExtra, each slot holding a 32-bit value or a pointer. Negative indexes
// are the GWL_* values. An unknown window or a bad index reads 0 and writes
// nothing. SetWindowLong returns the previous value.
HL_API LONG_PTR GetWindowLong(HWND window, int index);
HL_API LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value);

HL_API void SetWindowText(HWND window, const char *text);
// Copies at most size - 1 characters and a NUL; returns the characters copied.
HL_API int GetWindowText(HWND window, char *buffer, int size);
HL_API int GetWindowTextLength(HWND window);
HL_API int GetClassName(HWND window, char *buffer, int size);
// A top-level window of the class (ignoring case) and caption; a null
// argument matches any. 0 when none.
HL_API HWND FindWindow(const char *class_name, const char *caption);
// Calls fn for every top-level window, oldest first, until it returns FALSE.
HL_API BOOL EnumWindows(WNDENUMPROC fn, LPARAM data);

// The system menu of a fresh window: "&Restore" (SC_RESTORE), "&Move",
// "&Size", "Mi&nimize", "Ma&ximize", separator, "&Close" (SC_CLOSE),
// separator, "S&witch To..." (SC_TASKLIST). revert TRUE restores that menu and
// returns 0. Menu item text is the caller's; separators have id 0.
HL_API HMENU GetSystemMenu(HWND window, BOOL revert);
// item is a command id (MF_BYCOMMAND) or a position (MF_BYPOSITION).
HL_API BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
HL_API BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
HL_API BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char *text);
HL_API BOOL InsertMenu(HMENU menu, UINT item, UINT flags, UINT id, const char *text);
HL_API BOOL ModifyMenu(HMENU menu, UINT item, UINT flags, UINT id, const char *text);
// Previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED / MF_CHECKED, MF_UNCHECKED),
// -1 when the item does not exist.
HL_API int EnableMenuItem(HMENU menu, UINT item, UINT flags);
HL_API int CheckMenuItem(HMENU menu, UINT item, UINT flags);
HL_API int GetMenuItemCount(HMENU menu);              // -1 for an unknown menu
HL_API UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFF when none
HL_API int GetMenuString(HMENU menu, UINT item, char *buffer, int size, UINT flags);
HL_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // 0xFFFF when none

// Queues a message for the window (window 0: for the loop itself, returned by
// GetMessage and not dispatched anywhere). Any thread; wakes the loop. FALSE
// for an unknown window.
HL_API BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Calls the window procedure at once; 0 for an unknown window.
HL_API LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Default processing: WM_CLOSE destroys the window; WM_SYSCOMMAND SC_CLOSE
// sends WM_CLOSE, SC_MINIMIZE, SC_MAXIMIZE and SC_RESTORE show the window so;
// WM_QUERYOPEN and WM_QUERYENDSESSION answer TRUE; WM_GETTEXT/WM_SETTEXT use
// the caption; everything else gives 0.
HL_API LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
HL_API LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Waits for the next message: posted messages first, then due timers as
// WM_TIMER. Filters: window 0 takes any; first = last = 0 any message.
// Returns FALSE for WM_QUIT, TRUE otherwise.
HL_API BOOL GetMessage(MSG *msg, HWND window, UINT first, UINT last);
// As GetMessage without waiting: FALSE when nothing is there.
HL_API BOOL PeekMessage(MSG *msg, HWND window, UINT first, UINT last, UINT remove);
// There is no keyboard translation: returns FALSE.
HL_API BOOL TranslateMessage(const MSG *msg);
// Calls the window procedure, or the timer procedure of a WM_TIMER whose long
// parameter holds one. 0 for a message without a window.
HL_API LRESULT DispatchMessage(const MSG *msg);
HL_API void PostQuitMessage(int exit_code);

// A timer of the window (window 0: a timer of the loop with a new id). Every
// elapse ms on the platform clock it delivers WM_TIMER, to the procedure when
// one is given, else to the window (or the loop). Setting an existing id
// restarts it. A window's timer needs a non-zero id. Returns the id (never 0),
// 0 on failure.
HL_API UINT SetTimer(HWND window, UINT id, UINT elapse, TIMERPROC procedure);
HL_API BOOL KillTimer(HWND window, UINT id);

// Shown by the host's hook; without one the caption and text go to stderr and
// the default button is the answer.
HL_API int MessageBox(HWND owner, const char *text, const char *caption, UINT type);

#ifdef __cplusplus
}  // extern "C"

namespace hl::platform {

// Runs the loop until WM_QUIT; returns its exit code.
HL_API int run();

// Hosting in another event loop: dispatch everything waiting and every due
// timer, without blocking.
struct pump_result {
    std::size_t dispatched = 0;
    bool quit = false;  // WM_QUIT was taken; exit_code holds its code
    int exit_code = 0;
};
HL_API pump_result pump_pending();

// Platform-clock time of the earliest window timer, if any.
HL_API std::optional<uint32_t> next_timer_deadline();

// Called from any thread when a message is posted or the timers change, so
// that a host can wake and pump. Must not block, nor set the hook itself; null
// removes it. Replacing or removing the hook returns once no call of the old
// one is running, so its owner may be destroyed right after.
HL_API void set_wake_callback(std::function<void()> wake);

// What happened to a top-level window, told on the owner thread after it
// happened so that a host can present it.
enum class window_change { created, destroyed, shown, text, activated };
using window_observer = std::function<void(HWND window, window_change change)>;
HL_API void set_window_observer(window_observer observer);
HL_API std::vector<HWND> top_level_windows();

// Sends the window WM_INITMENUPOPUP for its system menu (as before it opens)
// and returns the menu, 0 for an unknown window. The host then lists its items
// and sends the chosen command as WM_SYSCOMMAND.
HL_API HMENU prepare_system_menu(HWND window);

using message_box_hook = std::function<int(HWND owner, const std::string &text, const std::string &caption, UINT type)>;
HL_API void set_message_box_hook(message_box_hook hook);

}  // namespace hl::platform
#endif  // __cplusplus

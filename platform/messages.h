/** \file
 * Windows, window classes, system menus, the message queue, window timers and
 * message boxes. Nothing is drawn here: a host presents the windows, menus and message
 * boxes through the hooks at the end.
 *
 * Threads: one owner thread runs the loop; it is the thread that first takes a
 * message (GetMessage, PeekMessage, run, pump_pending, advance_clock). Safe
 * from any thread: PostMessage, PostQuitMessage, IsWindow, the window-table
 * reads (GetWindowText, GetWindowLong, IsIconic, ...), the menu calls and MessageBox.
 * Window procedures and timer procedures run on the owner thread only, and SendMessage,
 * CreateWindow, DestroyWindow, ShowWindow, SetTimer and KillTimer belong
 * there. No lock is held while a procedure runs. The thread rule of each call below is
 * this one unless it says otherwise.
 *
 * Usable from C and C++; the hl::platform entries at the end are C++ only.
 */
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

/** A window procedure: handles message for window and returns its result (what a message
 *  does not use is 0). Runs on the owner thread. */
typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
/** A timer procedure of SetTimer(): message is WM_TIMER, id the timer's, time the platform
 *  clock. Runs on the owner thread. */
typedef void (*TIMERPROC)(HWND window, UINT message, UINT id, DWORD time);
/** A callback of EnumWindows(): FALSE stops the walk. */
typedef BOOL (*WNDENUMPROC)(HWND window, LPARAM data);

/** A point in window coordinates. */
typedef struct POINT {
    int16_t x;  ///< from the left
    int16_t y;  ///< from the top
} POINT;

/** A message taken from the queue. */
typedef struct MSG {
    HWND hwnd;      ///< the window it is for; 0 for the loop itself
    UINT message;   ///< a WM_* message or one of the caller's (WM_USER and above)
    WPARAM wParam;  ///< the word parameter
    LPARAM lParam;  ///< the long parameter
    DWORD time;     ///< platform clock when posted (a WM_TIMER: when taken)
    POINT pt;       ///< not kept: 0, 0
} MSG;

/** \name Window messages
 *  What the messages this layer sends carry: WM_CREATE: long parameter the CREATESTRUCT;
 *  answer -1 to refuse the window. WM_SHOWWINDOW: word parameter TRUE when shown, FALSE when
 *  hidden; long parameter 0, or SW_PARENTCLOSING / SW_PARENTOPENING when its owner is
 *  minimized or restored. WM_QUERYOPEN: answer 0 to stay minimized. WM_TIMER: word
 *  parameter the timer's id, long parameter its TIMERPROC or 0. WM_SETTEXT: long parameter
 *  the text; WM_GETTEXT: word parameter the buffer's size, long parameter the buffer.
 *  WM_SYSCOMMAND: word parameter an SC_* command. WM_INITMENUPOPUP: word parameter the
 *  menu, long parameter MAKELPARAM(0, 1) for the system menu. WM_QUIT: both parameters the
 *  exit code. WM_DESTROY and WM_NCDESTROY: nothing. The others are only carried, as their
 *  sender gives them; WM_USER and above are the caller's own. */
/** @{ */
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
/** @} */

/** \name Window styles
 *  Kept with the window and read back with GetWindowLong(GWL_STYLE). WS_CHILD makes a child
 *  window (else a top-level one, which a host presents); WS_VISIBLE, WS_MINIMIZE and
 *  WS_MAXIMIZE follow its show state; the others are only kept. WS_POPUP does not fit a C
 *  enumerator, so C has it as a macro. */
/** @{ */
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
/** @} */

/** \name Class styles
 *  WNDCLASS::style: kept with the class and not read. */
/** @{ */
HL_ENUM(UINT){
    CS_VREDRAW = 0x0001,         CS_HREDRAW = 0x0002,         CS_DBLCLKS = 0x0008,     CS_OWNDC = 0x0020,
    CS_CLASSDC = 0x0040,         CS_PARENTDC = 0x0080,        CS_NOCLOSE = 0x0200,     CS_SAVEBITS = 0x0800,
    CS_BYTEALIGNCLIENT = 0x1000, CS_BYTEALIGNWINDOW = 0x2000, CS_GLOBALCLASS = 0x4000,
};
/** @} */

#ifdef __cplusplus
/** A position or size of CreateWindow() that the host chooses. */
inline constexpr int16_t CW_USEDEFAULT = INT16_MIN;
#else
#define CW_USEDEFAULT ((int16_t)INT16_MIN)
#endif

/** \name Show commands
 *  Commands of ShowWindow(), and the status values of WM_SHOWWINDOW's long parameter
 *  (SW_PARENTCLOSING, SW_PARENTOPENING). SW_HIDE hides; SW_SHOWNORMAL and SW_RESTORE show
 *  and restore, SW_SHOWMINIMIZED shows minimized, SW_SHOWMAXIMIZED maximized, each making
 *  the window active; SW_SHOWNOACTIVATE, SW_MINIMIZE and SW_SHOWMINNOACTIVE do the same
 *  without activating; SW_SHOWNA shows as it is without activating; SW_SHOW and unknown
 *  commands show as it is and activate. */
/** @{ */
HL_ENUM(int){
    SW_HIDE = 0,     SW_SHOWNORMAL = 1,     SW_NORMAL = 1,        SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
    SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5,          SW_MINIMIZE = 6,      SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,   SW_RESTORE = 9,        SW_PARENTCLOSING = 1, SW_PARENTOPENING = 3,
};
/** @} */

/** Window data indexes of GetWindowLong() and SetWindowLong() besides the extra bytes. */
HL_ENUM(int){
    GWL_WNDPROC = -4,     ///< the window procedure (a null one is not set)
    GWL_HINSTANCE = -6,   ///< the instance given to CreateWindow()
    GWL_HWNDPARENT = -8,  ///< the parent or owner
    GWL_ID = -12,         ///< the id: CreateWindow()'s menu argument
    GWL_STYLE = -16,      ///< the WS_* style
};

/** \name System commands
 *  The word parameter of WM_SYSCOMMAND (its low four bits are not looked at), and the ids of
 *  the system menu's items. DefWindowProc() carries out SC_CLOSE, SC_MINIMIZE, SC_MAXIMIZE
 *  and SC_RESTORE; SC_ICON and SC_ZOOM are other names of SC_MINIMIZE and SC_MAXIMIZE. */
/** @{ */
HL_ENUM(UINT){
    SC_SIZE = 0xF000,       SC_MOVE = 0xF010,       SC_MINIMIZE = 0xF020,  SC_MAXIMIZE = 0xF030,
    SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_CLOSE = 0xF060,     SC_RESTORE = 0xF120,
    SC_TASKLIST = 0xF130,   SC_ICON = SC_MINIMIZE,  SC_ZOOM = SC_MAXIMIZE,
};
/** @} */

/** \name Menu item flags
 *  MF_BYCOMMAND and MF_BYPOSITION say whether a menu call's item is a command id or a
 *  position; the others are an item's state: grayed, disabled, checked, or a separator
 *  (which has no text and id 0). MF_STRING, MF_ENABLED and MF_UNCHECKED are 0. */
/** @{ */
HL_ENUM(UINT){
    MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_STRING = 0x0000,  MF_ENABLED = 0x0000,   MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,  MF_UNCHECKED = 0x0000,  MF_CHECKED = 0x0008, MF_SEPARATOR = 0x0800,
};
/** @} */

/** \name Message box styles
 *  The type of MessageBox(): its buttons (MB_TYPEMASK bits: MB_OK .. MB_RETRYCANCEL, named
 *  by their buttons), its icon (MB_ICONMASK bits) and its default button (MB_DEFMASK bits:
 *  the first, second or third), and how modal it is (passed to the host's hook). */
/** @{ */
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
/** @} */

/** \name Message box answers
 *  What MessageBox() returns: the button chosen. */
/** @{ */
HL_ENUM(int){IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7};
/** @} */

/** PeekMessage() options. */
HL_ENUM(UINT){
    PM_NOREMOVE = 0x0000,  ///< leave the message queued
    PM_REMOVE = 0x0001,    ///< take the message out of the queue
    PM_NOYIELD = 0x0002,   ///< accepted and ignored
};

/** A window class, as RegisterClass() takes it and GetClassInfo() gives it back. */
typedef struct WNDCLASS {
    UINT style;                 ///< CS_* styles, kept
    WNDPROC lpfnWndProc;        ///< the procedure of the class's windows; required
    int cbClsExtra;             ///< not used
    int cbWndExtra;             ///< extra window bytes, in 4-byte slots of GetWindowLong
    HINSTANCE hInstance;        ///< kept
    UINT hIcon;                 ///< icon resource number, 0 for none
    UINT hCursor;               ///< kept
    UINT hbrBackground;         ///< kept
    const char *lpszMenuName;   ///< not kept: GetClassInfo() gives null
    const char *lpszClassName;  ///< the class name; required, not empty
} WNDCLASS;

/** What WM_CREATE's long parameter points to: CreateWindow()'s arguments. */
typedef struct CREATESTRUCT {
    void *lpCreateParams;   ///< the param argument
    HINSTANCE hInstance;    ///< the instance argument
    HMENU hMenu;            ///< the menu argument (the window's id)
    HWND hwndParent;        ///< the parent argument
    int16_t cy;             ///< the height argument
    int16_t cx;             ///< the width argument
    int16_t y;              ///< the y argument
    int16_t x;              ///< the x argument
    DWORD style;            ///< the style argument
    const char *lpszName;   ///< the caption argument
    const char *lpszClass;  ///< the class_name argument
} CREATESTRUCT;

/** Registers a window class; the record is copied. The class "STATIC" (static text,
 *  default processing) is always registered. Class names match ignoring case. Returns the
 *  class's atom (from 0xC000 up); 0 when the name is taken or the record bad (null, no
 *  procedure, no name, a negative cbWndExtra). */
HL_API ATOM RegisterClass(const WNDCLASS *window_class);
/** Removes a class (the instance is ignored). FALSE when it is unknown or windows of it
 *  still exist. */
HL_API BOOL UnregisterClass(const char *class_name, HINSTANCE instance);
/** Copies the record of the class class_name into out (the instance is ignored); its
 *  lpszClassName stays valid while the class is registered. FALSE for an unknown class or a
 *  null argument. */
HL_API BOOL GetClassInfo(HINSTANCE instance, const char *class_name, WNDCLASS *out);

/** Creates a window of class class_name with caption (null: "") and style, and sends it
 *  WM_CREATE (long parameter: the CREATESTRUCT); a result of -1 destroys the window and
 *  gives 0. parent is the owner of a top-level window and the parent of a WS_CHILD one (0:
 *  none). menu becomes the window's id (GWL_ID). The position and size are only passed in the
 *  CREATESTRUCT. WS_MINIMIZE starts the window minimized; WS_VISIBLE shows it after
 *  WM_CREATE (with WM_SHOWWINDOW). A host is told of a new top-level window. Returns the
 *  window; 0 for an unknown class or parent, no handle left, or a refusal. */
HL_API HWND CreateWindow(const char *class_name, const char *caption, DWORD style, int16_t x, int16_t y, int16_t width,
                         int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void *param);
/** Destroys the owned and child windows first, kills the window's timers, sends
 *  WM_DESTROY and WM_NCDESTROY, frees its system menu and tells a host. TRUE (also for a
 *  window already being destroyed); FALSE for an unknown window. */
HL_API BOOL DestroyWindow(HWND window);
/** Whether window exists. Any thread. */
HL_API BOOL IsWindow(HWND window);

/** Shows, hides, minimizes, maximizes or restores the window by an SW_* command. Returns
 *  whether the window was visible before (FALSE for an unknown window). Restoring a
 *  minimized window (SW_RESTORE, SW_SHOWNORMAL, SW_SHOWNOACTIVATE, SW_SHOWMAXIMIZED) first
 *  asks it with WM_QUERYOPEN; a result of 0 leaves it minimized. A change of visibility
 *  sends WM_SHOWWINDOW; minimizing or restoring a window tells the windows it
 *  owns (WM_SHOWWINDOW with SW_PARENTCLOSING / SW_PARENTOPENING). */
HL_API BOOL ShowWindow(HWND window, int command);
/** Whether the window is shown (WS_VISIBLE); FALSE for an unknown window. Any thread. */
HL_API BOOL IsWindowVisible(HWND window);
/** Whether the window is minimized (WS_MINIMIZE); FALSE for an unknown window. Any thread. */
HL_API BOOL IsIconic(HWND window);
/** Whether the window is maximized (WS_MAXIMIZE); FALSE for an unknown window. Any thread. */
HL_API BOOL IsZoomed(HWND window);
/** Makes the window the active window. FALSE for an unknown window. */
HL_API BOOL BringWindowToTop(HWND window);
/** Makes the window the active window and tells a host. Returns the one active before (an
 *  unknown window changes nothing, and the active one is returned). */
HL_API HWND SetActiveWindow(HWND window);
/** The active window, 0 when none. Any thread. */
HL_API HWND GetActiveWindow(void);
/** The parent of a child window, or the owner of a top-level one; 0 when none or for an
 *  unknown window. Any thread. */
HL_API HWND GetParent(HWND window);

/** Reads a window data value. Extra bytes are read and written in 4-byte slots at offsets
 *  0, 4, ... below cbWndExtra, each slot holding a 32-bit value or a pointer (0 at first).
 *  Negative indexes are the GWL_* values. An unknown window or a bad index reads 0. Any
 *  thread. */
HL_API LONG_PTR GetWindowLong(HWND window, int index);
/** Writes a window data value as GetWindowLong() reads it and returns the previous one. An
 *  unknown window or a bad index (or a null GWL_WNDPROC) writes nothing and returns 0.
 *  Any thread. */
HL_API LONG_PTR SetWindowLong(HWND window, int index, LONG_PTR value);

/** Sends the window WM_SETTEXT with text; DefWindowProc() makes it the caption (null: "")
 *  and tells a host. */
HL_API void SetWindowText(HWND window, const char *text);
/** Copies the caption into buffer: at most size - 1 characters and a NUL; returns the
 *  characters copied (0 for an unknown window, a null buffer or a size below 1). Any
 *  thread. */
HL_API int GetWindowText(HWND window, char *buffer, int size);
/** The caption's length in characters; 0 for an unknown window. Any thread. */
HL_API int GetWindowTextLength(HWND window);
/** Copies the window's class name, as registered, into buffer as GetWindowText() copies the
 *  caption. Any thread. */
HL_API int GetClassName(HWND window, char *buffer, int size);
/** A top-level window of the class and caption, both matched ignoring case; a null
 *  argument matches any. The oldest that matches; 0 when none. Any thread. */
HL_API HWND FindWindow(const char *class_name, const char *caption);
/** Calls fn for every top-level window, oldest first, until it returns FALSE (windows it
 *  destroys are skipped). FALSE for a null fn, else TRUE. */
HL_API BOOL EnumWindows(WNDENUMPROC fn, LPARAM data);

/** The window's system menu, made on first use: "&Restore" (SC_RESTORE), "&Move",
 *  "&Size", "Mi&nimize", "Ma&ximize", separator, "&Close" (SC_CLOSE),
 *  separator, "S&witch To..." (SC_TASKLIST). revert TRUE restores that menu and
 *  returns 0. 0 for an unknown window. Menu item text is the caller's; separators have
 *  id 0. The menu lives as long as the window. */
HL_API HMENU GetSystemMenu(HWND window, BOOL revert);
/** Removes the item (a command id with MF_BYCOMMAND, a position with MF_BYPOSITION).
 *  FALSE for an unknown menu or item. Any thread, as are all the menu calls. */
HL_API BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
/** The same as DeleteMenu(): there are no submenus to keep. */
HL_API BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
/** Adds an item at the end: its state flags, id and text (copied; null: ""), or a
 *  separator with MF_SEPARATOR. FALSE for an unknown menu. */
HL_API BOOL AppendMenu(HMENU menu, UINT flags, UINT id, const char *text);
/** Adds an item, as AppendMenu() makes it, before item (a command id or, with
 *  MF_BYPOSITION, a position; one past the end appends). FALSE for an unknown menu or
 *  command. */
HL_API BOOL InsertMenu(HMENU menu, UINT item, UINT flags, UINT id, const char *text);
/** Replaces item with the one that flags, id and text make. FALSE for an unknown menu or
 *  item. */
HL_API BOOL ModifyMenu(HMENU menu, UINT item, UINT flags, UINT id, const char *text);
/** Sets the item's MF_GRAYED and MF_DISABLED bits to those of flags. Returns the previous
 *  state (MF_ENABLED, MF_GRAYED, MF_DISABLED), -1 when the item does not exist. */
HL_API int EnableMenuItem(HMENU menu, UINT item, UINT flags);
/** Sets the item's MF_CHECKED bit to that of flags. Returns the previous state
 *  (MF_CHECKED, MF_UNCHECKED), -1 when the item does not exist. */
HL_API int CheckMenuItem(HMENU menu, UINT item, UINT flags);
/** The number of items; -1 for an unknown menu. */
HL_API int GetMenuItemCount(HMENU menu);
/** The id of the item at position; 0xFFFF when none. */
HL_API UINT GetMenuItemID(HMENU menu, int position);
/** Copies the item's text into buffer as GetWindowText() copies a caption and returns the
 *  characters copied; with a null buffer or a size below 1, the text's length. 0 for an
 *  unknown menu or item. */
HL_API int GetMenuString(HMENU menu, UINT item, char *buffer, int size, UINT flags);
/** The item's state flags (MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR); 0xFFFF when
 *  none. */
HL_API UINT GetMenuState(HMENU menu, UINT item, UINT flags);

/** Queues a message for the window (window 0: for the loop itself, returned by
 *  GetMessage and not dispatched anywhere). Any thread; wakes the loop and calls the wake
 *  hook. FALSE for an unknown window. */
HL_API BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
/** Calls the window procedure at once, on the calling thread, and returns its result; 0
 *  for an unknown window. */
HL_API LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
/** Default processing: WM_CLOSE destroys the window; WM_SYSCOMMAND SC_CLOSE
 *  sends WM_CLOSE, SC_MINIMIZE, SC_MAXIMIZE and SC_RESTORE show the window so;
 *  WM_QUERYOPEN, WM_QUERYENDSESSION and WM_NCCREATE answer TRUE; WM_SETTEXT sets the
 *  caption (TRUE) and WM_GETTEXT copies it (the characters copied); everything else gives
 *  0. */
HL_API LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
/** Calls procedure with the message and returns its result; 0 for a null procedure. */
HL_API LRESULT CallWindowProc(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

/** Waits for the next message into msg: posted messages first, in order, then due
 *  timers as WM_TIMER (the earliest first). Filters: window 0 takes any (WM_QUIT passes
 *  every window filter); first = last = 0 any message. Returns FALSE for WM_QUIT (and a
 *  null msg), TRUE otherwise. Blocks until a message comes; on the owner thread. */
HL_API BOOL GetMessage(MSG *msg, HWND window, UINT first, UINT last);
/** As GetMessage() without waiting: FALSE when nothing is there. remove: PM_REMOVE takes
 *  the message out of the queue (and restarts a timer's period), PM_NOREMOVE leaves it. */
HL_API BOOL PeekMessage(MSG *msg, HWND window, UINT first, UINT last, UINT remove);
/** There is no keyboard translation: returns FALSE. */
HL_API BOOL TranslateMessage(const MSG *msg);
/** Calls the window procedure, or the timer procedure of a WM_TIMER whose long
 *  parameter holds one (only while that timer lives). Returns the procedure's result; 0 for
 *  a message without a window, a timer procedure or a null msg. */
HL_API LRESULT DispatchMessage(const MSG *msg);
/** Posts WM_QUIT with exit_code, which ends run() and makes GetMessage() return FALSE.
 *  Any thread. */
HL_API void PostQuitMessage(int exit_code);

/** A timer of the window (window 0: a timer of the loop with a new id, unless id names one
 *  of its timers). Every elapse ms (at least 1) on the platform clock it delivers WM_TIMER,
 *  to the procedure when one is given, else to the window (or the loop). A late timer
 *  delivers once and starts its period afresh. Setting an existing id restarts it. A
 *  window's timer needs a non-zero id and a window that exists. Returns the id (never 0),
 *  0 on failure. */
HL_API UINT SetTimer(HWND window, UINT id, UINT elapse, TIMERPROC procedure);
/** Stops the window's timer id. FALSE when there is none. */
HL_API BOOL KillTimer(HWND window, UINT id);

/** Asks the user: text, caption (null: "Error") and the MB_* type, shown by the host's hook
 *  (set_message_box_hook()) on the calling thread, which returns the button chosen; without
 *  a hook the caption and text go to stderr and the default button is the answer. Returns
 *  an ID* answer, 0 when the hook fails. Any thread; blocks while the hook asks. */
HL_API int MessageBox(HWND owner, const char *text, const char *caption, UINT type);

#ifdef __cplusplus
}  // extern "C"

namespace hl::platform {

/** Runs the loop on the calling thread, which becomes the owner thread: takes and
 *  dispatches every message until WM_QUIT; returns its exit code. */
HL_API int run();

/** What pump_pending() did. */
struct pump_result {
    std::size_t dispatched = 0;  ///< messages and timers dispatched
    bool quit = false;           ///< WM_QUIT was taken; exit_code holds its code
    int exit_code = 0;           ///< the code of the WM_QUIT taken
};
/** Hosting in another event loop: dispatches everything waiting and every due
 *  timer, without blocking: at most as many messages as were queued and timers as were set
 *  when it began, so a procedure that posts again cannot keep it running. Stops at WM_QUIT.
 *  On the owner thread. */
HL_API pump_result pump_pending();

/** Platform-clock time of the earliest window timer, if any. Any thread. */
HL_API std::optional<uint32_t> next_timer_deadline();

/** Sets the hook that is called from any thread when a message is posted or the timers
 *  change, so that a host can wake and pump. It must not block, nor set the hook itself;
 *  null removes it. Replacing or removing the hook returns once no call of the old
 *  one is running, so its owner may be destroyed right after. Any thread. */
HL_API void set_wake_callback(std::function<void()> wake);

/** What happened to a top-level window, told on the owner thread after it
 *  happened so that a host can present it. */
enum class window_change {
    created,    ///< CreateWindow() made it
    destroyed,  ///< DestroyWindow() removed it; the handle is gone
    shown,      ///< its visibility, or whether it is minimized or maximized, changed
    text,       ///< its caption changed
    activated,  ///< it became the active window
};
/** A host's observer of top-level windows. */
using window_observer = std::function<void(HWND window, window_change change)>;
/** Sets the observer of top-level windows (null: none). It is called without the window
 *  table's lock, on the thread that made the change (the owner thread). Any thread. */
HL_API void set_window_observer(window_observer observer);
/** The top-level windows, oldest first. Any thread. */
HL_API std::vector<HWND> top_level_windows();

/** Sends the window WM_INITMENUPOPUP for its system menu (as before it opens)
 *  and returns the menu, 0 for an unknown window. The host then lists its items
 *  and sends the chosen command as WM_SYSCOMMAND. */
HL_API HMENU prepare_system_menu(HWND window);

/** A host's presentation of MessageBox(): returns the ID* answer of the button chosen. */
using message_box_hook = std::function<int(HWND owner, const std::string &text, const std::string &caption, UINT type)>;
/** Sets the host's message box hook (null: none, the boxes go to stderr). Any thread. */
HL_API void set_message_box_hook(message_box_hook hook);

}  // namespace hl::platform
#endif  // __cplusplus

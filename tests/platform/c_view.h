// Layouts and constants of the C-facing platform headers, evaluated once by a C
// translation unit and once by C++: both must see the same ABI.
#ifndef HARBORLARK_TESTS_PLATFORM_C_VIEW_H
#define HARBORLARK_TESTS_PLATFORM_C_VIEW_H

#include <stddef.h>

#include "common/status.h"
#include "platform/messages.h"

// One entry a line reads best, and the formatter cannot settle on these lists.
// clang-format off
#define HL_C_VIEW_LAYOUT(X) \
    X(sizeof(HWND)) \
    X(sizeof(UINT)) \
    X(sizeof(BOOL)) \
    X(sizeof(DWORD)) \
    X(sizeof(LPARAM)) \
    X(sizeof(HFILE)) \
    X(sizeof(Status)) \
    X(sizeof(POINT)) \
    X(sizeof(MSG)) \
    X(offsetof(MSG, message)) \
    X(offsetof(MSG, wParam)) \
    X(offsetof(MSG, lParam)) \
    X(offsetof(MSG, time)) \
    X(offsetof(MSG, pt)) \
    X(sizeof(WNDCLASS)) \
    X(offsetof(WNDCLASS, lpfnWndProc)) \
    X(offsetof(WNDCLASS, cbWndExtra)) \
    X(offsetof(WNDCLASS, hInstance)) \
    X(offsetof(WNDCLASS, lpszMenuName)) \
    X(offsetof(WNDCLASS, lpszClassName)) \
    X(sizeof(CREATESTRUCT)) \
    X(offsetof(CREATESTRUCT, hInstance)) \
    X(offsetof(CREATESTRUCT, cy)) \
    X(offsetof(CREATESTRUCT, style)) \
    X(offsetof(CREATESTRUCT, lpszClass))

// The constants whose C form is written apart from the C++ one.
#define HL_C_VIEW_VALUES(X) \
    X(WS_POPUP) \
    X(WS_POPUP | WS_VISIBLE) \
    X(WS_OVERLAPPEDWINDOW) \
    X(CW_USEDEFAULT) \
    X(HFILE_ERROR) \
    X(LOWORD(0xABCD1234u)) \
    X(HIWORD(0xABCD1234u)) \
    X(MAKELONG(0x1234, 0xABCD)) \
    X(MAKELPARAM(0xFFFF, 0xFFFF)) \
    X(WM_TIMER) \
    X(STATUS_NO_OBJECT)
// clang-format on

#ifdef __cplusplus
extern "C" {
#endif
extern const size_t c_view_layout[];
extern const long long c_view_values[];
#ifdef __cplusplus
}
#endif

#endif

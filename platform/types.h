// Fixed-width types of the platform layer. Handles are 16-bit and 0 means none;
// a long parameter holds a 32-bit value or a pointer, so it is pointer-sized.
#pragma once

#include <cstdint>

#include "common/api.h"

extern "C" {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint16_t;
using BOOL = int16_t;
using ATOM = uint16_t;

using HWND = uint16_t;
using HINSTANCE = uint16_t;
using HMODULE = uint16_t;
using HMENU = uint16_t;
using HGLOBAL = uint16_t;
using HMMIO = uint16_t;
using HTASK = uint16_t;

using WPARAM = uint16_t;
using LPARAM = intptr_t;   // a 32-bit value or a far pointer
using LRESULT = intptr_t;  // a 32-bit value or a far pointer
using LONG_PTR = intptr_t;

using HFILE = int16_t;
inline constexpr HFILE HFILE_ERROR = -1;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>(v >> 16); }
constexpr DWORD MAKELONG(WORD low, WORD high) { return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(MAKELONG(low, high)); }

}  // extern "C"

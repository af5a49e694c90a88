// Fixed-width types of the platform layer. Handles are 16-bit and 0 means none;
// a long parameter holds a 32-bit value or a pointer, so it is pointer-sized.
// Usable from C and C++: both see the same names, widths and layouts.
#pragma once

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#endif

#include "common/api.h"

// An unnamed enum of `type` in C++. C enumerators are int, so every value of
// such an enum must fit an int.
#ifdef __cplusplus
#define HL_ENUM(type) enum : type
#else
#define HL_ENUM(type) enum
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint16_t UINT;
typedef int16_t BOOL;
typedef uint16_t ATOM;

typedef uint16_t HWND;
typedef uint16_t HINSTANCE;
typedef uint16_t HMODULE;
typedef uint16_t HMENU;
typedef uint16_t HGLOBAL;
typedef uint16_t HMMIO;
typedef uint16_t HTASK;

typedef uint16_t WPARAM;
typedef intptr_t LPARAM;   // a 32-bit value or a far pointer
typedef intptr_t LRESULT;  // a 32-bit value or a far pointer
typedef intptr_t LONG_PTR;

typedef int16_t HFILE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#ifdef __cplusplus
inline constexpr HFILE HFILE_ERROR = -1;

constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>(v >> 16); }
constexpr DWORD MAKELONG(WORD low, WORD high) { return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(MAKELONG(low, high)); }
#else
#define HFILE_ERROR ((HFILE)-1)

#define LOWORD(v) ((WORD)((DWORD)(v)&0xFFFF))
#define HIWORD(v) ((WORD)((DWORD)(v) >> 16))
#define MAKELONG(low, high) ((DWORD)(WORD)(low) | ((DWORD)(WORD)(high) << 16))
#define MAKELPARAM(low, high) ((LPARAM)MAKELONG(low, high))
#endif

#ifdef __cplusplus
}  // extern "C"
#endif

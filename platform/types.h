/** \file
 * Fixed-width types of the platform layer. Handles are 16-bit and 0 means none;
 * a long parameter holds a 32-bit value or a pointer, so it is pointer-sized.
 * Usable from C and C++: both see the same names, widths and layouts.
 */
#pragma once
#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#endif

#include "common/api.h"

/** An unnamed enum of `type` in C++. C enumerators are int, so every value of
 *  such an enum must fit an int. */
#ifdef __cplusplus
#define HL_ENUM(type) enum : type
#else
#define HL_ENUM(type) enum
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t BYTE;    ///< 8 bits, unsigned
typedef uint16_t WORD;   ///< 16 bits, unsigned
typedef uint32_t DWORD;  ///< 32 bits, unsigned
typedef int32_t LONG;    ///< 32 bits, signed
typedef uint16_t UINT;   ///< 16 bits, unsigned: the platform's word-sized integer
typedef int16_t BOOL;    ///< TRUE or FALSE, 16 bits
typedef uint16_t ATOM;   ///< a registered window class, 0 for none

typedef uint16_t HWND;       ///< a window, 0 for none
typedef uint16_t HINSTANCE;  ///< a program instance: a value the caller gives, kept and given back
typedef uint16_t HMODULE;    ///< a module, 0 for none
typedef uint16_t HMENU;      ///< a menu, 0 for none
typedef uint16_t HGLOBAL;    ///< a global memory block (memory.h), 0 for none
typedef uint16_t HMMIO;      ///< a multimedia file (mmio.h), 0 for none
typedef uint16_t HTASK;      ///< a task, 0 for none

typedef uint16_t WPARAM;    ///< the word parameter of a message, 16 bits
typedef intptr_t LPARAM;    ///< the long parameter of a message: a 32-bit value or a far pointer
typedef intptr_t LRESULT;   ///< a window procedure's result: a 32-bit value or a far pointer
typedef intptr_t LONG_PTR;  ///< a window data slot: a 32-bit value or a pointer

typedef int16_t HFILE;  ///< a file of files.h: 1..32767, HFILE_ERROR for none

#ifndef TRUE
#define TRUE 1  ///< the true BOOL
#endif
#ifndef FALSE
#define FALSE 0  ///< the false BOOL
#endif

#ifdef __cplusplus
/** The HFILE of a failure. */
inline constexpr HFILE HFILE_ERROR = -1;

/** The low 16 bits of v. */
constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
/** The high 16 bits of v. */
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>(v >> 16); }
/** The 32-bit value of low and high halves. */
constexpr DWORD MAKELONG(WORD low, WORD high) { return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16); }
/** MAKELONG(low, high) as a long parameter. */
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

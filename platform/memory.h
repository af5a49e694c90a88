// Global memory blocks addressed by 16-bit handles. Thread-safe.
#pragma once

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

HL_ENUM(UINT){
    GMEM_FIXED = 0x0000,
    GMEM_MOVEABLE = 0x0002,
    GMEM_NOCOMPACT = 0x0010,
    GMEM_NODISCARD = 0x0020,
    GMEM_ZEROINIT = 0x0040,
    GMEM_MODIFY = 0x0080,
    GMEM_DISCARDABLE = 0x0100,
    GMEM_NOT_BANKED = 0x1000,
    GMEM_SHARE = 0x2000,
    GMEM_DDESHARE = 0x2000,
    GMEM_NOTIFY = 0x4000,
    GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
    GPTR = GMEM_FIXED | GMEM_ZEROINIT,
};

// Every block is zero-filled whatever the flags. Returns 0 when memory runs out
// or the size is above 1 GiB.
HL_API HGLOBAL GlobalAlloc(UINT flags, DWORD size);
// Pointer to the block's bytes (stable for the block's life); counts a lock.
// Null for an unknown handle.
HL_API void *GlobalLock(HGLOBAL block);
// TRUE while the block is still locked afterwards.
HL_API BOOL GlobalUnlock(HGLOBAL block);
// 0 on success; the handle itself when it is unknown.
HL_API HGLOBAL GlobalFree(HGLOBAL block);
// Size given at allocation; 0 for an unknown handle.
HL_API DWORD GlobalSize(HGLOBAL block);
// The handle of a block from a pointer GlobalLock returned; 0 if none.
HL_API HGLOBAL GlobalHandle(const void *pointer);

// Memory never moves or pages out here: both succeed and do nothing. The page
// lock returns the new lock count (1), the unlock the remaining count (0).
HL_API UINT GlobalPageLock(HGLOBAL block);
HL_API UINT GlobalPageUnlock(HGLOBAL block);

// Heap and module walk records. Nothing is walkable here: GlobalFirst and
// GlobalNext find nothing (FALSE) and ModuleFindHandle finds no module (0).
#ifdef __cplusplus
inline constexpr int MAX_MODULE_NAME = 8;
inline constexpr int MAX_PATH = 255;
#else
#define MAX_MODULE_NAME 8
#define MAX_PATH 255
#endif
HL_ENUM(UINT){GLOBAL_ALL = 0, GLOBAL_LRU = 1, GLOBAL_FREE = 2};

typedef struct GLOBALENTRY {
    DWORD dwSize;
    DWORD dwAddress;
    DWORD dwBlockSize;
    HGLOBAL hBlock;
    WORD wcLock;
    WORD wcPageLock;
    WORD wFlags;
    BOOL wHeapPresent;
    HGLOBAL hOwner;
    WORD wType;
    WORD wData;
    DWORD dwNext;
    DWORD dwNextAlt;
} GLOBALENTRY;

typedef struct MODULEENTRY {
    DWORD dwSize;
    char szModule[MAX_MODULE_NAME + 1];
    HMODULE hModule;
    WORD wcUsage;
    char szExePath[MAX_PATH + 1];
    WORD wNext;
} MODULEENTRY;

HL_API BOOL GlobalFirst(GLOBALENTRY *entry, WORD flags);
HL_API BOOL GlobalNext(GLOBALENTRY *entry, WORD flags);
HL_API HMODULE ModuleFindHandle(MODULEENTRY *entry, HMODULE module);

#ifdef __cplusplus
}  // extern "C"
#endif

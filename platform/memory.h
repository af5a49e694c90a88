/** \file
 * Global memory blocks addressed by 16-bit handles. Every block is zero-filled and never
 * moves, so a lock is only counted and the page lock has nothing to do.
 *
 * Threads: every call may come from any thread.
 */
#pragma once

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Flags of GlobalAlloc(): accepted and ignored, since every block is fixed and zero-filled.
 *  GHND and GPTR are the usual combinations. */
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

/** Allocates a block of size bytes (0 is allowed and still has an address of its own).
 *  Every block is zero-filled whatever the flags. Returns its handle; 0 when memory or
 *  handles run out or the size is above 1 GiB. */
HL_API HGLOBAL GlobalAlloc(UINT flags, DWORD size);
/** Pointer to the block's bytes (stable for the block's life); counts a lock.
 *  Null for an unknown handle. */
HL_API void *GlobalLock(HGLOBAL block);
/** Takes back one lock. TRUE while the block is still locked afterwards; FALSE when it is
 *  not, and for an unknown or unlocked block. */
HL_API BOOL GlobalUnlock(HGLOBAL block);
/** Frees the block, locked or not; its pointer is invalid from then on.
 *  0 on success; the handle itself when it is unknown. */
HL_API HGLOBAL GlobalFree(HGLOBAL block);
/** Size given at allocation; 0 for an unknown handle. */
HL_API DWORD GlobalSize(HGLOBAL block);
/** The handle of a block from a pointer GlobalLock returned; 0 if none. */
HL_API HGLOBAL GlobalHandle(const void *pointer);

/** Memory never moves or pages out here: succeeds and does nothing. Returns the new lock
 *  count, always 1. */
HL_API UINT GlobalPageLock(HGLOBAL block);
/** Succeeds and does nothing. Returns the remaining lock count, always 0. */
HL_API UINT GlobalPageUnlock(HGLOBAL block);

#ifdef __cplusplus
/** Room for a module name in MODULEENTRY::szModule, without its NUL. */
inline constexpr int MAX_MODULE_NAME = 8;
/** Room for a path in MODULEENTRY::szExePath, without its NUL. */
inline constexpr int MAX_PATH = 255;
#else
#define MAX_MODULE_NAME 8
#define MAX_PATH 255
#endif
/** Which blocks GlobalFirst() and GlobalNext() walk; nothing is walkable here. */
HL_ENUM(UINT){GLOBAL_ALL = 0, GLOBAL_LRU = 1, GLOBAL_FREE = 2};

/** A heap walk record. The walk finds nothing here, so no call fills it. */
typedef struct GLOBALENTRY {
    DWORD dwSize;       ///< size of this record, set by the caller
    DWORD dwAddress;    ///< address of the block
    DWORD dwBlockSize;  ///< size of the block in bytes
    HGLOBAL hBlock;     ///< handle of the block
    WORD wcLock;        ///< lock count
    WORD wcPageLock;    ///< page lock count
    WORD wFlags;        ///< block flags
    BOOL wHeapPresent;  ///< whether the block has a local heap
    HGLOBAL hOwner;     ///< owner of the block
    WORD wType;         ///< kind of block
    WORD wData;         ///< data of the kind
    DWORD dwNext;       ///< walk position
    DWORD dwNextAlt;    ///< walk position of the other list
} GLOBALENTRY;

/** A module walk record. The walk finds nothing here, so no call fills it. */
typedef struct MODULEENTRY {
    DWORD dwSize;                        ///< size of this record, set by the caller
    char szModule[MAX_MODULE_NAME + 1];  ///< module name
    HMODULE hModule;                     ///< module handle
    WORD wcUsage;                        ///< usage count
    char szExePath[MAX_PATH + 1];        ///< path of the module's file
    WORD wNext;                          ///< walk position
} MODULEENTRY;

/** The first block of a heap walk: finds nothing here, returns FALSE and leaves entry alone. */
HL_API BOOL GlobalFirst(GLOBALENTRY *entry, WORD flags);
/** The next block of a heap walk: finds nothing here, returns FALSE and leaves entry alone. */
HL_API BOOL GlobalNext(GLOBALENTRY *entry, WORD flags);
/** The module of a handle: finds no module here, returns 0 and leaves entry alone. */
HL_API HMODULE ModuleFindHandle(MODULEENTRY *entry, HMODULE module);

#ifdef __cplusplus
}  // extern "C"
#endif

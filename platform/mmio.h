/** \file
 * Multimedia file I/O over named files and memory images, with RIFF chunk navigation.
 * Reads and writes go to the file at once: there is no buffer to flush. A memory file gives
 * the same results as a file holding the same bytes, except that it never grows past its
 * block. Every chunk size read is checked against what is there.
 *
 * Threads: any thread may open, use and close handles; one handle is used by one thread at
 * a time (a close on another thread does not pull the file away from a call in progress).
 */
#pragma once

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** A four-character code: the first character in the low byte, as RIFF files store it. */
typedef DWORD FOURCC;

#ifdef __cplusplus
/** The four-character code of the characters a, b, c, d (a in the low byte). */
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}

inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');  ///< "RIFF": a form chunk
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');  ///< "LIST": a list chunk
inline constexpr FOURCC FOURCC_DOS = mmioFOURCC('D', 'O', 'S', ' ');   ///< "DOS ": a named file (unused)
inline constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');   ///< "MEM ": MMIOINFO::fccIOProc of a memory file
#else
#define mmioFOURCC(a, b, c, d) \
    ((FOURCC)(BYTE)(a) | ((FOURCC)(BYTE)(b) << 8) | ((FOURCC)(BYTE)(c) << 16) | ((FOURCC)(BYTE)(d) << 24))
#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')
#define FOURCC_DOS mmioFOURCC('D', 'O', 'S', ' ')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')
#endif

/** Open modes of mmioOpen() (MMIO_READ, MMIO_WRITE, MMIO_READWRITE in the low two bits, with
 *  MMIO_CREATE and MMIO_ALLOCBUF), and the flags of the chunk operations. */
HL_ENUM(DWORD){
    MMIO_READ = 0x00000000,       ///< read only
    MMIO_WRITE = 0x00000001,      ///< write only
    MMIO_READWRITE = 0x00000002,  ///< read and write
    MMIO_CREATE = 0x00001000,     ///< create or truncate
    MMIO_ALLOCBUF = 0x00010000,   ///< accepted and ignored: there is no buffer
    MMIO_FINDCHUNK = 0x0010,      ///< mmioDescend: the next chunk with the given id
    MMIO_FINDRIFF = 0x0020,       ///< mmioDescend: the next "RIFF" chunk with the given form type
    MMIO_FINDLIST = 0x0040,       ///< mmioDescend: the next "LIST" chunk with the given list type
    MMIO_CREATERIFF = 0x0020,     ///< mmioCreateChunk: a "RIFF" chunk with MMCKINFO::fccType
    MMIO_CREATELIST = 0x0040,     ///< mmioCreateChunk: a "LIST" chunk with MMCKINFO::fccType
    MMIO_DIRTY = 0x10000000,      ///< chunk record flag: size to be patched on ascend
};

/** \name mmio results
 *  Results of the operations that return a code; 0 is success (MMSYSERR_NOERROR of the
 *  device headers), 5 an unknown handle (MMSYSERR_INVALHANDLE) and 11 a null record
 *  (MMSYSERR_INVALPARAM). Each name says what failed. */
/** @{ */
HL_ENUM(UINT){
    MMIOERR_BASE = 256,
    MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1,
    MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2,  ///< also a memory file without a block
    MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3,
    MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4,
    MMIOERR_CANNOTREAD = MMIOERR_BASE + 5,
    MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6,
    MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7,
    MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8,
    MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9,
};
/** @} */

/** Chunk record of mmioDescend(), mmioAscend() and mmioCreateChunk(). */
typedef struct MMCKINFO {
    FOURCC ckid;         ///< chunk id
    DWORD cksize;        ///< size of the data in bytes (with the form or list type), without the pad byte
    FOURCC fccType;      ///< form or list type of "RIFF" and "LIST" chunks
    DWORD dwDataOffset;  ///< file position of the data (of the form type for RIFF and LIST)
    DWORD dwFlags;       ///< MMIO_DIRTY for a chunk created and not yet ascended from
} MMCKINFO;

/** Open information. To open a memory file pass a null name and an info with
 *  fccIOProc = FOURCC_MEM, pchBuffer = the block and cchBuffer = its size; the
 *  block stays the caller's and must outlive the handle. Other fields are 0. */
typedef struct MMIOINFO {
    DWORD dwFlags;     ///< not read
    FOURCC fccIOProc;  ///< FOURCC_MEM for a memory file, else 0
    void *pIOProc;     ///< custom procedures are not supported: must be null
    UINT wErrorRet;    ///< out: the MMIOERR_* code of a failed open, 0 after a successful one
    LONG cchBuffer;    ///< size of a memory file's block in bytes
    char *pchBuffer;   ///< a memory file's block
    DWORD adwInfo[3];  ///< not read
    HMMIO hmmio;       ///< out: the handle of a successful open
} MMIOINFO;

/** Opens a named regular file or a memory file. Named file modes: MMIO_READ; MMIO_WRITE or
 *  MMIO_READWRITE (the file must exist); with MMIO_CREATE the file is created (mode
 *  0666 & ~umask) or truncated and is also writable. Memory files take MMIO_READ or
 *  MMIO_READWRITE; with MMIO_CREATE a memory file starts empty and may grow up to its
 *  block's size, else it holds the whole block. info may be null for a named file.
 *  Returns the handle, or 0 on failure with info->wErrorRet (when info is given) saying why:
 *  MMIOERR_FILENOTFOUND, MMIOERR_CANNOTOPEN (also an empty name, a directory or other
 *  non-regular file, or a custom procedure), MMIOERR_OUTOFMEMORY (a null block or negative
 *  size, or no handle left). */
HL_API HMMIO mmioOpen(const char *name, MMIOINFO *info, DWORD flags);

/** Closes the handle (flags are ignored); a memory file's block stays the caller's. 0, or
 *  MMIOERR_CANNOTCLOSE when closing the file failed or the handle is unknown. The handle is
 *  gone either way. */
HL_API UINT mmioClose(HMMIO file, UINT flags);

/** Reads up to count bytes at the current position into buffer and moves past them.
 *  Returns the bytes read, fewer only at the end of the data, 0 at the end; -1 on error (an
 *  unknown or write-only handle, a negative count, a null buffer for a count above 0). */
HL_API LONG mmioRead(HMMIO file, void *buffer, LONG count);

/** Writes count bytes of buffer at the current position and moves past them. Returns count,
 *  or -1: a write is never partial. Fails for an unknown or read-only handle, a negative
 *  count, a null buffer for a count above 0, a file that would pass 2^31 - 1 bytes, and a
 *  memory file's write that does not fit in its block. */
HL_API LONG mmioWrite(HMMIO file, const void *buffer, LONG count);

/** Moves the position: origin SEEK_SET, SEEK_CUR or SEEK_END (0, 1, 2). Returns the new
 *  position, or -1 (position unchanged) for an unknown handle or origin, or when it would
 *  be negative or beyond 2^31 - 1. Seeking past the end is allowed (reads there return 0);
 *  seeking 0 from the end gives the size. */
HL_API LONG mmioSeek(HMMIO file, LONG offset, int origin);

/** Reads the chunk header at the current position into chunk and moves to the
 *  chunk's data (past the form type of "RIFF" and "LIST" chunks). With
 *  MMIO_FINDRIFF, MMIO_FINDLIST or MMIO_FINDCHUNK the chunks are searched from
 *  there for the one whose form type, list type or id equals chunk's, skipping
 *  others (and their pad bytes). parent, when not null, limits the search to its data.
 *  A chunk whose size runs past its parent's end or the end of the file holds the bytes
 *  that are there (cksize is cut to them), as does a top-level "RIFF" chunk of size 0, as
 *  streaming writers leave it. Returns 0; MMIOERR_CHUNKNOTFOUND when no (matching) header
 *  fits before the limit, MMIOERR_CANNOTREAD for a write-only handle, 5 for an unknown
 *  handle, 11 for a null chunk. On failure the position is left where it was. */
HL_API UINT mmioDescend(HMMIO file, MMCKINFO *chunk, const MMCKINFO *parent, UINT flags);

/** Moves past the end of a chunk descended into or created, and past its pad
 *  byte when its size is odd (flags are ignored). For a created chunk (MMIO_DIRTY) the size
 *  is set to the bytes written since, patched into the header if it changed, a pad byte
 *  written, and MMIO_DIRTY cleared. Returns 0; MMIOERR_CANNOTWRITE when the patch fails,
 *  MMIOERR_CANNOTSEEK when the position is before the chunk's data or the end lies beyond
 *  2^31 - 1, 5 for an unknown handle, 11 for a null chunk. */
HL_API UINT mmioAscend(HMMIO file, MMCKINFO *chunk, UINT flags);

/** Writes a chunk header at the current position, chunk->ckid and chunk->cksize (a
 *  "RIFF" or "LIST" id and chunk->fccType after them for MMIO_CREATERIFF and
 *  MMIO_CREATELIST), sets chunk->dwDataOffset, moves to the data and marks the record
 *  MMIO_DIRTY, so that mmioAscend() sets the size. Returns 0; MMIOERR_CANNOTWRITE for a
 *  read-only handle or a failed write, 5 for an unknown handle, 11 for a null chunk. */
HL_API UINT mmioCreateChunk(HMMIO file, MMCKINFO *chunk, UINT flags);

#ifdef __cplusplus
}  // extern "C"
#endif

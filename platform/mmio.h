// Buffered multimedia file I/O over named files and memory images, with RIFF
// chunk navigation. A memory file gives the same results as a file holding the
// same bytes, except that it never grows. Every chunk size read is checked
// against what is there. One handle is used by one thread at a time.
#pragma once

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef DWORD FOURCC;

#ifdef __cplusplus
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}

inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
inline constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');
inline constexpr FOURCC FOURCC_DOS = mmioFOURCC('D', 'O', 'S', ' ');
inline constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');
#else
#define mmioFOURCC(a, b, c, d) \
    ((FOURCC)(BYTE)(a) | ((FOURCC)(BYTE)(b) << 8) | ((FOURCC)(BYTE)(c) << 16) | ((FOURCC)(BYTE)(d) << 24))
#define FOURCC_RIFF mmioFOURCC('R', 'I', 'F', 'F')
#define FOURCC_LIST mmioFOURCC('L', 'I', 'S', 'T')
#define FOURCC_DOS mmioFOURCC('D', 'O', 'S', ' ')
#define FOURCC_MEM mmioFOURCC('M', 'E', 'M', ' ')
#endif

// Open modes and operation flags.
HL_ENUM(DWORD){
    MMIO_READ = 0x00000000,     MMIO_WRITE = 0x00000001, MMIO_READWRITE = 0x00000002,
    MMIO_CREATE = 0x00001000,    // create or truncate
    MMIO_ALLOCBUF = 0x00010000,  // buffering is always on; accepted
    MMIO_FINDCHUNK = 0x0010,     // mmioDescend: the next chunk with the given id
    MMIO_FINDRIFF = 0x0020,      // mmioDescend: the next "RIFF" chunk with the given form type
    MMIO_FINDLIST = 0x0040,      // mmioDescend: the next "LIST" chunk with the given list type
    MMIO_CREATERIFF = 0x0020,    // mmioCreateChunk
    MMIO_CREATELIST = 0x0040,    // mmioCreateChunk
    MMIO_DIRTY = 0x10000000,     // chunk record flag: size to be patched on ascend
};

// Results of the operations that return a code; 0 is success (MMSYSERR_NOERROR
// of the device headers), 5 an unknown handle (MMSYSERR_INVALHANDLE) and 11 a
// null record (MMSYSERR_INVALPARAM).
HL_ENUM(UINT){
    MMIOERR_BASE = 256,
    MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1,
    MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2,
    MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3,
    MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4,
    MMIOERR_CANNOTREAD = MMIOERR_BASE + 5,
    MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6,
    MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7,
    MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8,
    MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9,
};

// Chunk record.
typedef struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType;      // form or list type of "RIFF" and "LIST" chunks
    DWORD dwDataOffset;  // file position of the data (of the form type for RIFF and LIST)
    DWORD dwFlags;
} MMCKINFO;

// Open information. To open a memory file pass a null name and an info with
// fccIOProc = FOURCC_MEM, pchBuffer = the block and cchBuffer = its size; the
// block stays the caller's and must outlive the handle. Other fields are 0.
typedef struct MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc;
    void *pIOProc;   // custom procedures are not supported: must be null
    UINT wErrorRet;  // out: the MMIOERR_* code of a failed open
    LONG cchBuffer;
    char *pchBuffer;
    DWORD adwInfo[3];
    HMMIO hmmio;  // out: the handle of a successful open
} MMIOINFO;

// Named file modes: MMIO_READ; MMIO_WRITE or MMIO_READWRITE (the file must
// exist); with MMIO_CREATE the file is created or truncated. Memory files take
// MMIO_READ or MMIO_READWRITE; with MMIO_CREATE a memory file starts empty and
// may grow up to its block's size. Returns 0 on failure (info->wErrorRet says
// why).
HL_API HMMIO mmioOpen(const char *name, MMIOINFO *info, DWORD flags);

// 0, or MMIOERR_CANNOTCLOSE (also for an unknown handle).
HL_API UINT mmioClose(HMMIO file, UINT flags);

// Bytes read, fewer only at the end of the data, 0 at the end; -1 on error.
HL_API LONG mmioRead(HMMIO file, void *buffer, LONG count);

// Bytes written (all of them), or -1: a write is never partial. A memory file
// refuses a write that does not fit in its block.
HL_API LONG mmioWrite(HMMIO file, const void *buffer, LONG count);

// origin SEEK_SET, SEEK_CUR or SEEK_END (0, 1, 2); the new position, or -1 when
// it would be negative or beyond 32 bits. Seeking past the end is allowed
// (reads there return 0); seeking 0 from the end gives the size.
HL_API LONG mmioSeek(HMMIO file, LONG offset, int origin);

// Reads the chunk header at the current position into chunk and moves to the
// chunk's data (past the form type of "RIFF" and "LIST" chunks). With
// MMIO_FINDRIFF, MMIO_FINDLIST or MMIO_FINDCHUNK the chunks are searched from
// there for the one whose form type, list type or id equals chunk's, skipping
// others. A parent limits the search to its data. A chunk whose size runs past
// its parent's end or the end of the file is not found (MMIOERR_CHUNKNOTFOUND)
// and the position is left where it was.
HL_API UINT mmioDescend(HMMIO file, MMCKINFO *chunk, const MMCKINFO *parent, UINT flags);

// Moves past the end of a chunk descended into or created, and past its pad
// byte when its size is odd. For a created chunk (MMIO_DIRTY) the size is set
// to the bytes written since, patched into the header, and a pad byte written.
HL_API UINT mmioAscend(HMMIO file, MMCKINFO *chunk, UINT flags);

// Writes a chunk header at the current position (with chunk->fccType for
// MMIO_CREATERIFF and MMIO_CREATELIST) and marks the record MMIO_DIRTY.
HL_API UINT mmioCreateChunk(HMMIO file, MMCKINFO *chunk, UINT flags);

#ifdef __cplusplus
}  // extern "C"
#endif

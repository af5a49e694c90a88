// File access by 16-bit file handles, temporary names and the search for the
// installation's data files. Handles are small numbers of this layer, not
// POSIX descriptors, so a null or stale handle never reaches another file.
// Thread-safe.
#pragma once

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

HL_ENUM(UINT){
    OF_READ = 0x0000,
    OF_WRITE = 0x0001,
    OF_READWRITE = 0x0002,
    OF_SHARE_COMPAT = 0x0000,
    OF_SHARE_EXCLUSIVE = 0x0010,
    OF_SHARE_DENY_WRITE = 0x0020,
    OF_SHARE_DENY_READ = 0x0030,
    OF_SHARE_DENY_NONE = 0x0040,
    OF_PARSE = 0x0100,
    OF_DELETE = 0x0200,
    OF_VERIFY = 0x0400,
    OF_SEARCH = 0x0400,
    OF_CANCEL = 0x0800,
    OF_CREATE = 0x1000,
    OF_PROMPT = 0x2000,
    OF_EXIST = 0x4000,
    OF_REOPEN = 0x8000,
};

// Long enough for any path of this system; a longer full path is an error,
// never a truncated name.
#ifdef __cplusplus
inline constexpr int OFS_MAXPATHNAME = 4096;
#else
#define OFS_MAXPATHNAME 4096
#endif

typedef struct OFSTRUCT {
    BYTE cBytes;  // size of the record's head, set by OpenFile
    BYTE fFixedDisk;
    UINT nErrCode;  // errno of the failure, 0 on success
    BYTE reserved[4];
    char szPathName[OFS_MAXPATHNAME];  // full path of the file found
} OFSTRUCT;

// Opens, creates, checks or deletes a file and fills info with its full path.
// OF_EXIST, OF_PARSE and OF_DELETE leave no handle open and return 0 on success.
// OF_SEARCH (for a name without a directory): the working directory, then the
// data-file search path of find_data_file. Share flags are accepted and ignored.
// HFILE_ERROR on failure.
HL_API HFILE OpenFile(const char *name, OFSTRUCT *info, UINT style);

HL_API HFILE _lopen(const char *path, int mode);        // OF_READ/OF_WRITE/OF_READWRITE
HL_API HFILE _lcreat(const char *path, int attribute);  // create or truncate, read-write
// Bytes transferred, fewer only at the end of the file for reads; -1 on error.
HL_API LONG _lread(HFILE file, void *buffer, DWORD count);
HL_API LONG _lwrite(HFILE file, const void *buffer, DWORD count);
// origin 0 start, 1 current, 2 end; the new position, -1 on error.
HL_API LONG _llseek(HFILE file, LONG offset, int origin);
// 0, or HFILE_ERROR for an unknown handle.
HL_API HFILE _lclose(HFILE file);

// Makes "<temp dir>/<prefix><4 hex digits>.tmp" in the system's temporary
// directory ($TMPDIR, else /tmp); the drive argument is accepted and ignored.
// unique 0: a number is chosen and the file is created exclusively, empty,
// mode 0600. unique non-zero: only the name is formed. Returns the number used,
// or 0 on failure (also when the name does not fit into size bytes with its NUL).
HL_API UINT GetTempFileName(BYTE drive, const char *prefix, UINT unique, char *name, DWORD size);

#ifdef __cplusplus
}  // extern "C"
#endif

// C++: the data-file search as well.
#ifdef __cplusplus
#include "platform/data_files.h"
#endif

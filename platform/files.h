/** \file
 * File access by 16-bit file handles, temporary names and the search for the
 * installation's data files (data_files.h, C++ only). Handles are small numbers of this
 * layer, not POSIX descriptors: a null handle never reaches a file, and a closed handle's
 * number is given out again only after every other one, so a stale handle rarely reaches
 * another file.
 *
 * Threads: every call may come from any thread; one handle is used by one thread at a time.
 * The calls block on the file system.
 */
#pragma once

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Styles of OpenFile() and modes of _lopen(): an access in the low two bits, share flags
 *  (accepted and ignored: files are never locked), and actions. Styles without a note are
 *  accepted and ignored. */
HL_ENUM(UINT){
    OF_READ = 0x0000,       ///< open for reading
    OF_WRITE = 0x0001,      ///< open for writing
    OF_READWRITE = 0x0002,  ///< open for reading and writing
    OF_SHARE_COMPAT = 0x0000,
    OF_SHARE_EXCLUSIVE = 0x0010,
    OF_SHARE_DENY_WRITE = 0x0020,
    OF_SHARE_DENY_READ = 0x0030,
    OF_SHARE_DENY_NONE = 0x0040,
    OF_PARSE = 0x0100,   ///< only fill OFSTRUCT::szPathName; opens nothing
    OF_DELETE = 0x0200,  ///< delete the file
    OF_VERIFY = 0x0400,  ///< the same bit as OF_SEARCH, and so taken as it
    OF_SEARCH = 0x0400,  ///< a name without a directory: the working directory, then the data files
    OF_CANCEL = 0x0800,
    OF_CREATE = 0x1000,  ///< create or truncate, read-write
    OF_PROMPT = 0x2000,
    OF_EXIST = 0x4000,  ///< only check that a regular file exists; opens nothing
    OF_REOPEN = 0x8000,
};

#ifdef __cplusplus
/** Size of OFSTRUCT::szPathName: long enough for any path of this system; a longer full path
 *  is an error, never a truncated name. */
inline constexpr int OFS_MAXPATHNAME = 4096;
#else
#define OFS_MAXPATHNAME 4096
#endif

/** What OpenFile() found, filled by every call. */
typedef struct OFSTRUCT {
    BYTE cBytes;                       ///< size of the record's head (the bytes before szPathName)
    BYTE fFixedDisk;                   ///< always 1
    UINT nErrCode;                     ///< errno of the failure, 0 on success
    BYTE reserved[4];                  ///< 0
    char szPathName[OFS_MAXPATHNAME];  ///< full path of the file found, NUL-terminated ("" when none)
} OFSTRUCT;

/** Opens, creates, checks or deletes the file name and fills info with its full path
 *  (absolute, without "." and ".." parts). The access bits choose how it is opened;
 *  OF_CREATE creates or truncates it (read-write, mode 0666 & ~umask). OF_PARSE, OF_DELETE
 *  and OF_EXIST (taken in that order when several are given) leave no handle open and
 *  return 0 on success. OF_SEARCH (for a name without a directory): the working directory,
 *  then the data-file search of find_data_file(), names matching whatever their case; a
 *  name found nowhere is taken as given. Share flags are accepted and ignored.
 *  Returns the handle (or 0, above); HFILE_ERROR on failure with info->nErrCode set:
 *  ENOENT for a null or empty name, ENAMETOOLONG for a path that does not fit szPathName,
 *  EISDIR for a directory, else the system's errno. A null info is HFILE_ERROR. */
HL_API HFILE OpenFile(const char *name, OFSTRUCT *info, UINT style);

/** Opens the existing file at path with the access of mode (OF_READ, OF_WRITE or
 *  OF_READWRITE in its low two bits). Returns the handle; HFILE_ERROR (errno set) for a null
 *  path, a directory, a failed open or no handle left. */
HL_API HFILE _lopen(const char *path, int mode);
/** Creates or truncates the file at path and opens it read-write (mode 0666 & ~umask; the
 *  attribute is ignored). Results as _lopen(). */
HL_API HFILE _lcreat(const char *path, int attribute);
/** Reads up to count bytes into buffer at the handle's position, retrying short reads.
 *  Returns the bytes read, fewer only at the end of the file; -1 for an unknown handle, a
 *  count above 2^31 - 1, a null buffer for a count above 0, or a read error. */
HL_API LONG _lread(HFILE file, void *buffer, DWORD count);
/** Writes all count bytes of buffer at the handle's position, retrying short writes.
 *  Returns count; -1 for an unknown handle, a count above 2^31 - 1, a null buffer for a count
 *  above 0, or a write error (bytes before it may have been written). */
HL_API LONG _lwrite(HFILE file, const void *buffer, DWORD count);
/** Moves the handle's position by offset from origin 0 (start), 1 (current) or 2 (end).
 *  Returns the new position; -1 for an unknown handle or origin, a failed seek, or a position
 *  beyond 2^31 - 1 (the position then stays where it was). */
HL_API LONG _llseek(HFILE file, LONG offset, int origin);
/** Closes the handle. 0, or HFILE_ERROR for an unknown handle or a failed close (the handle
 *  is gone either way). */
HL_API HFILE _lclose(HFILE file);

/** Makes "<temp dir>/<prefix><4 hex digits>.tmp" in the system's temporary directory
 *  ($TMPDIR, $TMP, $TEMP or $TEMPDIR, else /tmp) into name (size bytes); the drive argument
 *  is accepted and ignored. Only the first three characters of prefix count (null: none),
 *  and they may be only letters, digits, '_' and '~'. unique 0: a number is chosen at random and the
 *  file is created exclusively, empty, mode 0600. unique non-zero: only the name is formed,
 *  with that number. Returns the number used, or 0 on failure (a refused prefix, a null name
 *  or size 0, no free number, or a name that does not fit into size bytes with its NUL). */
HL_API UINT GetTempFileName(BYTE drive, const char *prefix, UINT unique, char *name, DWORD size);

#ifdef __cplusplus
}  // extern "C"
#endif

// C++: the data-file search as well.
#ifdef __cplusplus
#include "platform/data_files.h"
#endif

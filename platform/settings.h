/** \file
 * Settings files in the INI format: "[section]" lines, "key=value" lines and
 * comment lines starting with ';' or '#'. Section and key names match ignoring
 * case. A rewrite keeps every other line, comments included, and replaces the
 * file atomically. A bare file name lives in $XDG_CONFIG_HOME/harborlark/
 * (default ~/.config/harborlark/); a name with a '/' is used as given. A
 * missing, unreadable or malformed file reads as empty.
 *
 * Threads: every call may come from any thread; the calls take one lock, so each
 * reads or rewrites the file whole, one at a time within the process.
 */
#pragma once

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** The key's value as a decimal number (leading digits of the value, with an
 *  optional sign); fallback when the key is missing, has no digits or does
 *  not fit 16 bits, and when section, key or file is null. */
HL_API int16_t GetPrivateProfileInt(const char *section, const char *key, int16_t fallback, const char *file);

/** Copies the value of key in section of file (or fallback, or "" when fallback is null)
 *  into buffer, cut to size - 1 characters and NUL-terminated; returns the characters
 *  copied. A null key copies the section's key names instead, a null section the
 *  file's section names, each NUL-terminated, with a final extra NUL (the count
 *  leaves that one out; names that do not fit are left out). A null buffer or a size
 *  of 0 copies nothing and returns 0; a null file reads as empty. */
HL_API DWORD GetPrivateProfileString(const char *section, const char *key, const char *fallback, char *buffer,
                                     DWORD size, const char *file);

/** Sets key=value in section of file, adding the section or key (and the settings
 *  folder) as needed. A null value removes the key, a null key the whole section.
 *  FALSE, with the old file untouched, when the file cannot be written, when
 *  section or file is null, or when the text could not be read back as written: a
 *  line break anywhere, a section name holding ']', a key holding '=' or '[', or a
 *  name that is empty, starts with ';' or '#' or starts or ends with a space. */
HL_API BOOL WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file);

#ifdef __cplusplus
}  // extern "C"
#endif

// C++: the settings file's path as well.
#ifdef __cplusplus
#include "platform/settings_path.h"
#endif

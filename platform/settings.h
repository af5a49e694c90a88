// Settings files in the INI format: "[section]" lines, "key=value" lines and
// comment lines starting with ';' or '#'. Section and key names match ignoring
// case. A rewrite keeps every other line, comments included, and replaces the
// file atomically. A bare file name lives in $XDG_CONFIG_HOME/harborlark/
// (default ~/.config/harborlark/); a name with a '/' is used as given. A
// missing, unreadable or malformed file reads as empty. Thread-safe.
#pragma once

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The key's value as a decimal number (leading digits of the value, with an
// optional sign); the default when the key is missing, has no digits or does
// not fit 16 bits.
HL_API int16_t GetPrivateProfileInt(const char *section, const char *key, int16_t fallback, const char *file);

// Copies the value (or fallback, or "" when fallback is null) into buffer, cut
// to size - 1 characters and NUL-terminated; returns the characters copied. A
// null key copies the section's keys instead, each NUL-terminated, with a
// final extra NUL.
HL_API DWORD GetPrivateProfileString(const char *section, const char *key, const char *fallback, char *buffer,
                                     DWORD size, const char *file);

// Sets key=value in section, adding the section or key as needed. A null value
// removes the key, a null key the whole section. FALSE when the file cannot be
// written (the old file is then untouched).
HL_API BOOL WritePrivateProfileString(const char *section, const char *key, const char *value, const char *file);

#ifdef __cplusplus
}  // extern "C"
#endif

// C++: the settings file's path as well.
#ifdef __cplusplus
#include "platform/settings_path.h"
#endif

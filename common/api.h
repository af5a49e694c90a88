/** \file
 * Marks a name that a Harborlark library exports. The libraries are built with hidden
 * visibility, so whatever a public header does not mark stays inside its library.
 * Usable from C and C++. */
#ifndef HARBORLARK_COMMON_API_H
#define HARBORLARK_COMMON_API_H

#if defined(__GNUC__)
/** Gives a declaration default visibility, so that its library exports it. */
#define HL_API __attribute__((visibility("default")))
#else
#define HL_API
#endif

#endif /* HARBORLARK_COMMON_API_H */

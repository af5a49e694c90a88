/** \file
 * The one platform clock. Every time the system reads and every window timer
 * comes from here, so tests can replace it with a manual clock and run long
 * recordings in milliseconds, deterministically (clock_control.h, C++ only).
 */
#pragma once

#include <stdint.h>

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Milliseconds on the platform clock: the system's monotonic clock, or the manual clock while
 *  one is in use. Wraps after about 49 days; compare times by their difference. Any thread;
 *  never blocks for long. */
HL_API DWORD timeGetTime();
/** The same reading as timeGetTime(). */
HL_API DWORD GetTickCount();

#ifdef __cplusplus
}  // extern "C"
#endif

// C++: the clock's controls as well.
#ifdef __cplusplus
#include "platform/clock_control.h"
#endif

// The one platform clock. Every time the system reads and every window timer
// comes from here, so tests can replace it with a manual clock and run long
// recordings in milliseconds, deterministically.
#pragma once

#include <stdint.h>

#include "platform/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Milliseconds on the platform clock (wraps after about 49 days).
HL_API DWORD timeGetTime();
HL_API DWORD GetTickCount();

#ifdef __cplusplus
}  // extern "C"
#endif

// C++: the clock's controls as well.
#ifdef __cplusplus
#include "platform/clock_control.h"
#endif

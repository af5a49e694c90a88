/* The MIDI file reader's progress routine, for C and C++ hosts. */
#pragma once

#include <stdint.h>

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Progress routine of the reader: whole percent. */
typedef void (*MIDILOADPROGRESS)(uint16_t percent);

/* Installs the reader's progress routine for the whole library; null removes it. */
HL_API void SETSAVELOADCALLBACK(MIDILOADPROGRESS routine);

#ifdef __cplusplus
}  // extern "C"
#endif

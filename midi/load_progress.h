/** \file
 * The MIDI file reader's progress routine, for C and C++ hosts. */
#pragma once

#include <stdint.h>

#include "common/api.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Progress routine of the reader: whole percent of the file read (0..100), told on the
 * thread that loads as the percentage grows, and 0 once a load ends. */
typedef void (*MIDILOADPROGRESS)(uint16_t percent);

/** Installs the reader's progress routine for every load of the library (CMIDIFILE::LOADFILE,
 * MIDIOPENFILE) until replaced; null removes it. Call it on the owner thread, not during a
 * load. */
HL_API void SETSAVELOADCALLBACK(MIDILOADPROGRESS routine);

#ifdef __cplusplus
}  // extern "C"
#endif

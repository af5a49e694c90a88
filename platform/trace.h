/** \file
 * Debug trace lines of every library. Silent unless HARBORLARK_TRACE is set
 * in the environment (read at the first call); then each call writes its text to stderr as
 * formatted.
 */
#pragma once

#include "platform/types.h"

namespace hl {

/** Writes format and its arguments, as printf() would, to stderr when tracing is on; adds no
 *  line break of its own. A null format writes nothing. Any thread; each call is one write of
 *  stdio, so lines of different threads do not mix within a call. */
HL_API void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hl

// Debug trace lines of every library. Silent unless HARBORLARK_TRACE is set
// in the environment; then each call writes its text to stderr as formatted.
#pragma once

#include "platform/types.h"

namespace hl {

HL_API void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hl

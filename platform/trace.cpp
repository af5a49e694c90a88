/*
 * Formats printf-style text straight to stderr, adding no newline.
 */
#include "platform/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace hl {

void trace(const char *format, ...) {
    // Looked up once, on the first call; later environment changes have no effect.
    static const bool enabled = std::getenv("HARBORLARK_TRACE") != nullptr;
    if (!enabled || format == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

}  // namespace hl

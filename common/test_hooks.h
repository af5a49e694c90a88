// Marks a name that a library exports for its tests only: fault injection, the virtual
// wave devices' controls, MIDI capture, the MIDI playback link. The build exports them
// with HL_TEST_HOOKS on (the default, which the tests need); release packages turn it off,
// and these names stay inside their libraries. Never installed.
#pragma once

#include "common/api.h"

#if defined(HL_TEST_HOOKS)
#define HL_TEST_API HL_API
#else
#define HL_TEST_API
#endif

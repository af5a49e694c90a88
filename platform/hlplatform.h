/** \file
 * The platform layer in one include, for C++: its C API (clock, files, memory, windows and
 * messages, mmio, settings, types, wave and MIDI devices, the periodic timer), the trace, the
 * clock's controls, the data-file search and the settings path. The trace makes it C++ only;
 * a C host includes the headers it needs. replace_file.h and wave_file.h are included on
 * their own.
 *
 * Its C names and its hl::platform functions are the interface the other libraries build
 * against, so they are exported (HL_API) and installed like any library's; the test hooks
 * (fault_injection.h, devices/virtual_wave.h, devices/midi_capture.h) are exported only in
 * builds with HL_TEST_HOOKS (common/test_hooks.h), which the tests need and release
 * packages turn off, and are not installed.
 */
#pragma once

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/messages.h"
#include "platform/mmio.h"
#include "platform/settings.h"
#include "platform/trace.h"
#include "platform/types.h"

// Devices: wave audio, MIDI output, the periodic timer.
#include "platform/devices/midi_out.h"
#include "platform/devices/mmtimer.h"
#include "platform/devices/wave.h"

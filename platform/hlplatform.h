// Everything the platform layer offers.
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

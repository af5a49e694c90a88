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

// Devices (wave audio, MIDI output, periodic timer): one include line each below.

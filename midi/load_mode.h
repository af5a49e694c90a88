// Load-for-play mode: while set, a file is read only to be played, so short
// events are appended unsorted, notes are not paired and nothing is recorded
// for undo. The C interface sets it around its loads.
#pragma once

#include "common/api.h"

namespace hl::midi {

HL_API void set_load_for_play(bool on);
HL_API bool load_for_play();

}  // namespace hl::midi

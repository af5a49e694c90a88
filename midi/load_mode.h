/** \file
 * Load-for-play mode: while set, a file is read only to be played, so short
 * events are appended unsorted, notes are not paired and nothing is recorded
 * for undo. The C interface sets it around its loads. The mode is one flag for the whole
 * library, set and read on the owner thread.
 */
#pragma once

#include "common/api.h"

namespace hl::midi {

/** Sets (true) or clears the load-for-play mode for the loads that follow. */
HL_API void set_load_for_play(bool on);
/** True while the load-for-play mode is set. */
HL_API bool load_for_play();

}  // namespace hl::midi

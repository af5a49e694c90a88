/*
 * Holds one shared flag, off at start, without any locking.
 */
#include "midi/load_mode.h"

namespace hl::midi {
namespace {
bool mode = false;
}

void set_load_for_play(bool on) { mode = on; }
bool load_for_play() { return mode; }

}  // namespace hl::midi

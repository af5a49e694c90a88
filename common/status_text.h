// The texts of the status codes, compiled into each library and program that shows them.
#pragma once

#include <cstdint>

#include "common/status.h"

namespace hl {

// The text of a status code; nullptr for STATUS_PLAYBACK_FINISHED (3), STATUS_NO_OBJECT (23)
// and every value that is no code (22, and above 23). STATUS_FAILED (5) has an empty one.
const char *status_text(uint16_t status);

}  // namespace hl

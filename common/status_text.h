// The texts of the status codes, compiled into each library and program that shows them.
#pragma once

#include <cstdint>

#include "common/status.h"

namespace hl {

// The text of a status code, or nullptr for codes that have none (3, 22, 23, unknown);
// STATUS_FAILED (5) has an empty one.
const char *status_text(uint16_t status);

}  // namespace hl

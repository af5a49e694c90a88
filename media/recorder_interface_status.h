// Copying a status code's text into a caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hl::media {

// Copies the text of `status` into buffer (room characters including the terminating
// zero) and returns the characters copied. Codes without a text give an empty text;
// the buffer is always terminated unless room is 0.
size_t copy_status_text(uint16_t status, char *buffer, size_t room);

}  // namespace hl::media

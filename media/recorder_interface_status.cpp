/*
 * Copies a status text into a caller's buffer, cutting it where the room ends.
 */
#include "media/recorder_interface_status.h"

#include <algorithm>
#include <cstring>

#include "common/status_text.h"

namespace hl::media {

size_t copy_status_text(uint16_t status, char *buffer, size_t room) {
    if (!buffer || room == 0) return 0;
    const char *text = hl::status_text(status);
    if (!text) text = "";
    // One character is kept for the terminator: five characters with room 4 give 3.
    const size_t length = std::min(std::strlen(text), room - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return length;
}

}  // namespace hl::media

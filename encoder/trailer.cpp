/*
 * Closes a stream by growing its last frame in place and sealing it with a checksum.
 */
#include "encoder/trailer.h"

#include <cstring>

namespace hl::lbrenc {

int append_trailer(uint8_t *frame, uint16_t frame_counter) {
    int length = frame[0];  // frames reach 128 bytes and more at high rates: read unsigned
    if (length <= 1) {
        std::memset(frame, 0, kEmptyFramePadding);
        length = kEmptyFramePadding;
    }
    std::memset(frame + length, LBR_TRAILER_SYNC, LBR_TRAILER_SYNC_BYTES);
    frame[length + 4] = static_cast<uint8_t>(frame_counter >> 8);
    frame[length + 5] = static_cast<uint8_t>(frame_counter);
    int extended = length + kTrailerBytes;
    // The new length goes in before summing, because the checksum covers byte 0 too: an empty
    // frame becomes 16 + 8 = 24, and its 24 bytes add up to 255 modulo 256.
    frame[length + 6] = static_cast<uint8_t>(extended);
    frame[0] = static_cast<uint8_t>(extended);
    uint8_t sum = 0;
    for (int i = 0; i < length + 7; ++i) sum = static_cast<uint8_t>(sum + frame[i]);
    frame[length + 7] = static_cast<uint8_t>(~sum);
    return extended;
}

}  // namespace hl::lbrenc

// What the page calls besides the decoder's own exports: the file probe, which the format
// header keeps inline.
#include <emscripten/emscripten.h>

#include "common/guard.h"
#include "common/lbr_format.h"
#include "decoder/lbr_decoder.h"

extern "C" {

// What the first bytes of a file are: 1, with the offset of the first frame, for a recording
// the decoder plays; 2 for a recording whose header block the decoder refuses; else 0.
EMSCRIPTEN_KEEPALIVE int lbr_web_probe(const uint8_t *data, size_t size, uint32_t *frames_offset) {
    return hl::guarded(0, [&] {
        LbrFileInfo info;
        if (lbr_file_playable(data, size, &info)) {
            *frames_offset = info.frames_offset;
            return 1;
        }
        return lbr_file_probe(data, size, nullptr) ? 2 : 0;
    });
}

}  // extern "C"

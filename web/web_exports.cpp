// What the page calls besides the decoder's own exports: the file probe, which the format
// header keeps inline.
#include <emscripten/emscripten.h>

#include "common/lbr_format.h"
#include "decoder/lbr_decoder.h"

extern "C" {

// 1 and the offset of the first frame when data starts an LBR recording file, else 0.
EMSCRIPTEN_KEEPALIVE int lbr_web_probe(const uint8_t *data, size_t size, uint32_t *frames_offset) {
    LbrFileInfo info;
    if (!lbr_file_probe(data, size, &info)) return 0;
    *frames_offset = info.frames_offset;
    return 1;
}

}  // extern "C"

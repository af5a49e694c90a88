// The decoder objects' C interface. No exception leaves it.
#include "decoder/lbr_decoder.h"

#include <new>

#include "decoder/lbr/decoder_object.h"

extern "C" {

LbrDecoder *lbr_decoder_create(void) {
    // Decoding reads these tables, so they are built before any decoder exists; repeated calls do
    // no further work.
    hl::lbr::LbrCore::build_tables();
    return new (std::nothrow) LbrDecoder;
}

void lbr_decoder_reset(LbrDecoder *decoder) {
    if (decoder != nullptr) decoder->core.reset();
}

size_t lbr_decoder_decode(LbrDecoder *decoder, const uint8_t *frame, size_t available, int16_t pcm[LBR_FRAME_SAMPLES]) {
    if (decoder == nullptr || frame == nullptr || pcm == nullptr || available == 0) return 0;
    const size_t length = frame[0];
    // The core goes by the length byte alone, so a cut-off frame must stop here: length 48 with 40
    // available returns 0.
    if (length == 0 || available < length) return 0;
    decoder->core.decode(frame, pcm);
    return length;
}

void lbr_decoder_destroy(LbrDecoder *decoder) { delete decoder; }

}  // extern "C"

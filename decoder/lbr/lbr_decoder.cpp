// The decoder objects' C interface. No exception leaves it.
#include "decoder/lbr_decoder.h"

#include "common/guard.h"
#include "decoder/lbr/decoder_object.h"

extern "C" {

LbrDecoder *lbr_decoder_create(void) {
    return hl::guarded<LbrDecoder *>(nullptr, [] {
        hl::lbr::LbrCore::build_tables();
        return new LbrDecoder;
    });
}

void lbr_decoder_reset(LbrDecoder *decoder) {
    hl::guarded([&] {
        if (decoder != nullptr) decoder->core.reset();
    });
}

size_t lbr_decoder_decode(LbrDecoder *decoder, const uint8_t *frame, size_t available, int16_t pcm[LBR_FRAME_SAMPLES]) {
    return hl::guarded<size_t>(0, [&]() -> size_t {
        if (decoder == nullptr || frame == nullptr || pcm == nullptr || available == 0) return 0;
        const size_t length = frame[0];
        if (length == 0 || available < length) return 0;
        decoder->core.decode(frame, pcm);
        return length;
    });
}

void lbr_decoder_destroy(LbrDecoder *decoder) {
    hl::guarded([&] { delete decoder; });
}

}  // extern "C"

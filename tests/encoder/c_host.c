/* The codec's public headers as a C host includes them: one frame encoded and decoded. */
#include "common/lbr_format.h"
#include "decoder/lbr_decoder.h"
#include "encoder/lbr_encoder.h"

int hl_c_host_round_trip(const char *data_dir) {
    int16_t pcm[LBR_FRAME_SAMPLES] = {0};
    uint8_t frame[LBR_MAX_FRAME_BYTES + LBR_TRAILER_BYTES];
    int error = -100;
    LbrEncoder *encoder = lbr_encoder_create(12, 31, data_dir, &error);
    if (encoder == NULL) return error;
    size_t length = lbr_encoder_encode(encoder, pcm, 1, frame, sizeof frame, 1);
    lbr_encoder_destroy(encoder);
    LbrDecoder *decoder = lbr_decoder_create();
    size_t used = lbr_decoder_decode(decoder, frame, length, pcm);
    lbr_decoder_destroy(decoder);
    return used == length && length > LBR_TRAILER_BYTES ? 0 : 1;
}

#include "decoder/lbr/lbr_codec.h"

#include <cstring>
#include <new>

#include "decoder/lbr/tag_block.h"

namespace hl::lbr {

LbrCodec::LbrCodec() : decoder_(lbr_decoder_create()) {
    if (decoder_ == nullptr) throw std::bad_alloc();
}

LbrCodec::~LbrCodec() { lbr_decoder_destroy(decoder_); }

int LbrCodec::examine(uint8_t *data, int length, FrameHeaderInfo &header) {
    return examine_tag_block(data, length, header);
}

decoder::OutputFormat LbrCodec::output_format(const FrameHeaderInfo &, const DecodeSettings &, int16_t) const {
    return {8000, 1, 2};
}

int16_t LbrCodec::frame_output_bytes(const decoder::OutputFormat &, const DecodeSettings &) const {
    return LBR_FRAME_SAMPLES * 2;
}

// A new stream keeps the filter bank ringing out the previous one: nothing is cleared, since
// every frame replaces all the subband samples it synthesises.
bool LbrCodec::init(const FrameHeaderInfo &, int, const DecodeSettings &, const decoder::OutputFormat &) {
    return true;
}

uint32_t LbrCodec::decode(const uint8_t *frame, void *output) {
    // A length byte of 0 is an empty frame of one byte, as one of 1 is.
    static const uint8_t kEmptyFrame[1] = {1};
    const uint8_t *whole = frame[0] == 0 ? kEmptyFrame : frame;
    int16_t pcm[LBR_FRAME_SAMPLES];
    const size_t consumed = lbr_decoder_decode(decoder_, whole, whole[0], pcm);
    std::memcpy(output, pcm, sizeof pcm);
    return static_cast<uint32_t>(sizeof pcm) << 16 | static_cast<uint32_t>(consumed);
}

}  // namespace hl::lbr

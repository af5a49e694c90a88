// The encoder objects' C interface. No exception leaves it.
#include "encoder/lbr_encoder.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "common/lbr_format.h"
#include "encoder/encoder_object.h"

namespace {

void report(int *error, int value) {
    if (error != nullptr) *error = value;
}

}  // namespace

extern "C" {

LbrEncoder *lbr_encoder_create(int kbps, int sf_spread, const char *data_dir, int *error) {
    if (data_dir == nullptr || *data_dir == '\0') {
        report(error, LBRENC_BAD_DATA_PATH);
        return nullptr;
    }
    try {
        std::string directory(data_dir);
        // back() needs a non-empty string, which the check above ensures.
        if (directory.back() != '/') directory += '/';
        // Owned here until open succeeds: a failed open or an exception frees the object, and
        // release() hands it to the caller only on LBRENC_OK.
        auto encoder = std::make_unique<LbrEncoder>();
        int opened = encoder->open(kbps, sf_spread, directory);
        report(error, opened);
        return opened == LBRENC_OK ? encoder.release() : nullptr;
    } catch (const std::exception &) {
        report(error, LBRENC_BAD_DATA_FILES);
        return nullptr;
    }
}

// A null pcm is passed through, unlike in lbr_encoder_encode, since here it is a valid request for
// a silent history.
size_t lbr_encoder_prime(LbrEncoder *encoder, const int16_t *pcm, size_t n) {
    if (encoder == nullptr) return 0;
    return encoder->prime(pcm, n);
}

// Both limits are tested before any coding. The division comes first so that frames *
// LBR_MAX_FRAME_BYTES cannot wrap round size_t and let a small buffer pass the second test.
size_t lbr_encoder_encode(LbrEncoder *encoder, const int16_t *pcm, size_t frames, uint8_t *out, size_t out_size,
                          int final) {
    if (encoder == nullptr || pcm == nullptr || out == nullptr || frames == 0) return 0;
    // Every frame, the last with its trailer, fits its length byte.
    if (frames > std::numeric_limits<size_t>::max() / LBR_MAX_FRAME_BYTES || out_size < frames * LBR_MAX_FRAME_BYTES)
        return 0;
    return encoder->encode(pcm, frames, out, final != 0);
}

void lbr_encoder_destroy(LbrEncoder *encoder) { delete encoder; }

}  // extern "C"

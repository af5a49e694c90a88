// The encoder objects' C interface. No exception leaves it.
#include "encoder/lbr_encoder.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "common/guard.h"
#include "common/lbr_format.h"
#include "encoder/encoder_object.h"

namespace {

void report(int *error, int value) {
    if (error != nullptr) *error = value;
}

// data_dir with the separator the file names follow.
std::string directory_of(const char *data_dir) {
    std::string directory(data_dir);
    if (directory.back() != '/' && directory.back() != '\\') directory += '/';
    return directory;
}

}  // namespace

extern "C" {

LbrEncoder *lbr_encoder_create(int kbps, int sf_spread, const char *data_dir, int *error) {
    return hl::guarded<LbrEncoder *>(nullptr, [&]() -> LbrEncoder * {
        report(error, LBRENC_BAD_DATA_FILES);  // what a throw leaves
        auto encoder = std::make_unique<LbrEncoder>();
        const int opened = lbr_encoder_reopen(encoder.get(), kbps, sf_spread, data_dir);
        report(error, opened);
        return opened == LBRENC_OK ? encoder.release() : nullptr;
    });
}

int lbr_encoder_reopen(LbrEncoder *encoder, int kbps, int sf_spread, const char *data_dir) {
    // An open that throws leaves the encoder closed: it sets the history last.
    return hl::guarded<int>(LBRENC_BAD_DATA_FILES, [&]() -> int {
        if (encoder == nullptr) return LBRENC_BAD_DATA_PATH;
        encoder->close();
        if (data_dir == nullptr || *data_dir == '\0') return LBRENC_BAD_DATA_PATH;
        return encoder->open(kbps, sf_spread, directory_of(data_dir));
    });
}

size_t lbr_encoder_prime(LbrEncoder *encoder, const int16_t *pcm, size_t n) {
    return hl::guarded<size_t>(0, [&]() -> size_t {
        if (encoder == nullptr || !encoder->is_open()) return 0;
        return encoder->prime(pcm, n);
    });
}

size_t lbr_encoder_encode(LbrEncoder *encoder, const int16_t *pcm, size_t frames, uint8_t *out, size_t out_size,
                          int final) {
    return hl::guarded<size_t>(0, [&]() -> size_t {
        if (encoder == nullptr || !encoder->is_open() || pcm == nullptr || out == nullptr || frames == 0) return 0;
        // Every frame, the last with its trailer, fits its length byte.
        if (frames > std::numeric_limits<size_t>::max() / LBR_MAX_FRAME_BYTES ||
            out_size < frames * LBR_MAX_FRAME_BYTES)
            return 0;
        return encoder->encode(pcm, frames, out, final != 0);
    });
}

void lbr_encoder_destroy(LbrEncoder *encoder) {
    hl::guarded([&] { delete encoder; });
}

}  // extern "C"

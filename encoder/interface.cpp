// The encoder's original exports: thin wrappers over one library-wide encoder, which keeps its
// frame counter across opens.
#include <algorithm>
#include <exception>

#include "encoder/data_files.h"
#include "encoder/encoder_object.h"
#include "encoder/qsaelbr.h"

namespace {

// A larger count is refused whole, with 0 returned, not cut down to 21.
constexpr uint16_t kMaxFramesPerCall = 21;

LbrEncoder &default_encoder() {
    static LbrEncoder *encoder = new LbrEncoder;  // never freed: hosts may call at exit
    return *encoder;
}

}  // namespace

extern "C" {

// When data_directory finds no directory, or opening throws, the shared encoder is closed, so a
// stream opened earlier ends there too. The exception has to stop here because callers arrive
// through a C interface.
int16_t LBRENCOPEN(int16_t kbps, int16_t sf_spread, const char *data_path) {
    LbrEncoder &encoder = default_encoder();
    try {
        std::optional<std::string> directory = hl::lbrenc::data_directory(data_path);
        if (!directory) {
            encoder.close();
            return LBRENC_BAD_DATA_PATH;
        }
        return static_cast<int16_t>(encoder.open(kbps, sf_spread, *directory));
    } catch (const std::exception &) {
        encoder.close();
        return LBRENC_BAD_DATA_FILES;
    }
}

uint16_t LBRENCPRIME(const int16_t *pcm, uint16_t n) {
    LbrEncoder &encoder = default_encoder();
    if (!encoder.is_open()) return 0;
    return static_cast<uint16_t>(encoder.prime(pcm, n));
}

// No output size is passed in, so the caller must provide room for 255 bytes per frame. At 21
// frames that is 5355 bytes, which also fits the 16-bit result.
uint16_t LBRENCODE(const int16_t *pcm, uint8_t *out, uint16_t count, int16_t final) {
    LbrEncoder &encoder = default_encoder();
    if (!encoder.is_open() || count == 0 || count > kMaxFramesPerCall) return 0;
    return static_cast<uint16_t>(encoder.encode(pcm, count, out, final != 0));
}

int16_t LBRENCCLOSE(void) {
    default_encoder().close();
    return 0;
}

}  // extern "C"

// The encoder's original exports: thin wrappers over one library-wide encoder object of the
// codec library, which keeps its frame counter across opens.
#include <cstring>
#include <string>

#include "common/guard.h"
#include "encoder/qsaelbr.h"

namespace {

constexpr uint16_t kMaxFramesPerCall = 21;
constexpr size_t kMaxDataPathLength = 127;

struct DefaultEncoder {
    LbrEncoder *encoder = nullptr;  // made by the first open that succeeds
    bool open = false;
};

DefaultEncoder &default_encoder() {
    static DefaultEncoder *encoder = new DefaultEncoder;  // never freed: hosts may call at exit
    return *encoder;
}

// The directory part of `data_path`, up to and including its last '/' or '\\'; empty for a
// null path, one of 128 characters or more, or one without a directory part.
std::string data_directory(const char *data_path) {
    if (data_path == nullptr) return {};
    const size_t length = strnlen(data_path, kMaxDataPathLength + 1);
    if (length > kMaxDataPathLength) return {};
    const std::string path(data_path, length);
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace

extern "C" {

int16_t LBRENCOPEN(int16_t kbps, int16_t sf_spread, const char *data_path) {
    return hl::guarded<int16_t>(LBRENC_BAD_DATA_FILES, [&]() -> int16_t {
        DefaultEncoder &state = default_encoder();
        state.open = false;
        const std::string directory = data_directory(data_path);
        if (directory.empty()) return LBRENC_BAD_DATA_PATH;
        int result = LBRENC_OK;
        if (state.encoder == nullptr)
            state.encoder = lbr_encoder_create(kbps, sf_spread, directory.c_str(), &result);
        else
            result = lbr_encoder_reopen(state.encoder, kbps, sf_spread, directory.c_str());
        state.open = result == LBRENC_OK;
        return static_cast<int16_t>(result);
    });
}

uint16_t LBRENCPRIME(const int16_t *pcm, uint16_t n) {
    return hl::guarded<uint16_t>(0, [&]() -> uint16_t {
        const DefaultEncoder &state = default_encoder();
        if (!state.open) return 0;
        return static_cast<uint16_t>(lbr_encoder_prime(state.encoder, pcm, n));
    });
}

uint16_t LBRENCODE(const int16_t *pcm, uint8_t *out, uint16_t count, int16_t final) {
    return hl::guarded<uint16_t>(0, [&]() -> uint16_t {
        const DefaultEncoder &state = default_encoder();
        if (!state.open || count == 0 || count > kMaxFramesPerCall) return 0;
        // The caller's room is what this export promises to fill (qsaelbr.h), never more than the
        // frames' worst size.
        return static_cast<uint16_t>(
            lbr_encoder_encode(state.encoder, pcm, count, out, size_t{count} * LBR_MAX_FRAME_BYTES, final));
    });
}

int16_t LBRENCCLOSE(void) {
    return hl::guarded<int16_t>(0, [&]() -> int16_t {
        default_encoder().open = false;
        return 0;
    });
}

}  // extern "C"

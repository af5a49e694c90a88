// The encoder's exports: one library-wide encoder with a staging buffer that holds the
// history (H samples kept between calls) followed by the new input of a call.
#include <algorithm>
#include <cstring>
#include <exception>

#include "encoder/data_files.h"
#include "encoder/frame_coder.h"
#include "encoder/qsaelbr.h"
#include "encoder/trailer.h"

namespace {

using namespace hl::lbrenc;

constexpr int kStagingSamples = 18432;
constexpr int kDefaultHistory = kFrameSamples;
constexpr int kMaxHistory = 3 * kFrameSamples;
constexpr uint16_t kMaxFramesPerCall = 21;
static_assert(kMaxHistory + kMaxFramesPerCall * kFrameSamples <= kStagingSamples);

struct Encoder {
    int16_t staging[kStagingSamples];
    int history = 0;  // H; 0 while not open
    uint16_t frame_counter = 0;
    FrameCoder coder;
};

Encoder encoder;

void reset_history(int write_position, const int16_t *pcm, int n) {
    std::fill(std::begin(encoder.staging), std::end(encoder.staging), int16_t{0});
    std::copy(pcm, pcm + n, encoder.staging + write_position);
    encoder.history = std::max(write_position + n, kDefaultHistory);
}

int16_t open(int16_t kbps, int16_t sf_spread, const char *data_path) {
    encoder.history = 0;
    std::optional<std::string> directory = data_directory(data_path);
    if (!directory) return LBRENC_BAD_DATA_PATH;
    encoder.coder.configure(kbps, sf_spread);
    auto partitions = read_exact(*directory + kPartitionFileName, kPartitionFileSize);
    if (!partitions) return LBRENC_BAD_DATA_FILES;
    auto thresholds = read_exact(*directory + kThresholdFileName, kThresholdFileSize);
    if (!thresholds || !encoder.coder.load_tables(*partitions, *thresholds)) return LBRENC_BAD_DATA_FILES;
    reset_history(kDefaultHistory, nullptr, 0);
    return LBRENC_OK;
}

}  // namespace

extern "C" {

int16_t LBRENCOPEN(int16_t kbps, int16_t sf_spread, const char *data_path) {
    try {
        return open(kbps, sf_spread, data_path);
    } catch (const std::exception &) {
        encoder.history = 0;
        return LBRENC_BAD_DATA_FILES;
    }
}

uint16_t LBRENCPRIME(const int16_t *pcm, uint16_t n) {
    if (encoder.history == 0) return 0;
    int taken = std::min<int>(n, kMaxHistory);
    if (pcm == nullptr) taken = 0;
    const int16_t *kept = pcm == nullptr ? nullptr : pcm + (n - taken);
    reset_history(std::max(kDefaultHistory - taken, 0), kept, taken);
    return static_cast<uint16_t>(taken);
}

uint16_t LBRENCODE(const int16_t *pcm, uint8_t *out, uint16_t count, int16_t final) {
    if (encoder.history == 0 || count == 0 || count > kMaxFramesPerCall) return 0;
    const int history = encoder.history;
    std::copy(pcm, pcm + count * kFrameSamples, encoder.staging + history);
    encoder.frame_counter = static_cast<uint16_t>(encoder.frame_counter + count);
    int written = 0;
    for (int k = 0; k < count; ++k) {
        int length = encoder.coder.code(encoder.staging + k * kFrameSamples);
        std::memcpy(out + written, encoder.coder.frame(), static_cast<size_t>(length));
        if (final != 0 && k == count - 1) length = append_trailer(out + written, encoder.frame_counter);
        written += length;
    }
    const int16_t *next_history = encoder.staging + count * kFrameSamples;
    std::copy(next_history, next_history + history, encoder.staging);
    return static_cast<uint16_t>(written);
}

int16_t LBRENCCLOSE(void) {
    encoder.history = 0;
    return 0;
}

}  // extern "C"

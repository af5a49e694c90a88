/*
 * Codes PCM frame by frame from a staging buffer that holds the history first and the new frame
 * after it. open and prime set the history's length, and encode keeps it constant while sliding
 * the buffer on by one frame each time. A length of zero marks the encoder as closed, so encode
 * needs a successful open before it.
 */
#include "encoder/encoder_object.h"

#include <algorithm>
#include <cstring>

#include "common/lbr_format.h"
#include "encoder/data_files.h"
#include "encoder/trailer.h"

using namespace hl::lbrenc;

// A frame reads kFrameSpan samples from the start of the staging buffer: the shortest history
// (one frame) and the new frame cover them.
static_assert(kFrameSpan <= 2 * kFrameSamples);
// The highest rate is the last whose frames, with the trailer, fit the length byte.
static_assert(worst_frame_bytes(LBRENC_MAX_KBPS) + kTrailerBytes <= LBR_MAX_FRAME_BYTES);
static_assert(worst_frame_bytes(LBRENC_MAX_KBPS + 1) + kTrailerBytes > LBR_MAX_FRAME_BYTES);

int LbrEncoder::open(int kbps, int sf_spread, const std::string &directory) {
    // Closing first leaves the encoder closed on either early return; history_ turns non-zero only
    // once the tables are in place.
    close();
    if (kbps > LBRENC_MAX_KBPS) return LBRENC_BAD_RATE;
    std::shared_ptr<const MeasureTables> tables = load_measure_tables(directory);
    if (!tables) return LBRENC_BAD_DATA_FILES;
    coder_.configure(kbps, sf_spread);
    coder_.use_tables(std::move(tables));
    reset_history(kDefaultHistory, nullptr, 0);
    return LBRENC_OK;
}

void LbrEncoder::close() {
    history_ = 0;
    coder_.use_tables(nullptr);
}

void LbrEncoder::reset_history(int write_position, const int16_t *pcm, int n) {
    std::fill(std::begin(staging_), std::end(staging_), int16_t{0});
    if (n > 0) std::copy(pcm, pcm + n, staging_ + write_position);
    history_ = std::max(write_position + n, kDefaultHistory);
}

size_t LbrEncoder::prime(const int16_t *pcm, size_t n) {
    int taken = pcm == nullptr ? 0 : static_cast<int>(std::min<size_t>(n, kMaxHistory));
    const int16_t *kept = pcm == nullptr ? nullptr : pcm + (n - static_cast<size_t>(taken));
    // The newest samples end right where the next frame begins: 100 samples go to position 284
    // behind silence, giving a history of 384, while 2000 are cut to the last 1152, placed at 0.
    reset_history(std::max(kDefaultHistory - taken, 0), kept, taken);
    return static_cast<size_t>(taken);
}

size_t LbrEncoder::encode(const int16_t *pcm, size_t frames, uint8_t *out, bool final) {
    size_t written = 0;
    for (size_t k = 0; k < frames; ++k) {
        std::copy(pcm + k * kFrameSamples, pcm + (k + 1) * kFrameSamples, staging_ + history_);
        frame_counter_ = static_cast<uint16_t>(frame_counter_ + 1);
        int length = coder_.code(staging_);
        std::memcpy(out + written, coder_.frame(), static_cast<size_t>(length));
        if (final && k == frames - 1) length = append_trailer(out + written, frame_counter_);
        written += static_cast<size_t>(length);
        // Drops the oldest frame. Source and destination overlap when the history exceeds one
        // frame, which a forward copy to a lower address allows.
        std::copy(staging_ + kFrameSamples, staging_ + kFrameSamples + history_, staging_);
    }
    return written;
}

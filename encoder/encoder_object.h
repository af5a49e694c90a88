// The state of one LBR encoding stream: the coder, its history and its frame counter. The C
// interfaces (lbr_encoder.h and qsaelbr.h's default encoder) are thin layers over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "encoder/frame_coder.h"
#include "encoder/lbr_encoder.h"

struct LbrEncoder {
public:
    // Configures the coder and loads the data files from `directory` (ending in a separator);
    // the history becomes silence. The frame counter carries on. An LBRENC_* result; on failure
    // the encoder is closed.
    int open(int kbps, int sf_spread, const std::string &directory);
    void close();
    bool is_open() const { return history_ != 0; }

    // As lbr_encoder_prime, on an open encoder.
    size_t prime(const int16_t *pcm, size_t n);

    // As lbr_encoder_encode, on an open encoder, once the caller has checked out_size.
    size_t encode(const int16_t *pcm, size_t frames, uint8_t *out, bool final);

private:
    static constexpr int kDefaultHistory = hl::lbrenc::kFrameSamples;
    static constexpr int kMaxHistory = 3 * hl::lbrenc::kFrameSamples;

    void reset_history(int write_position, const int16_t *pcm, int n);

    // The history (history_ samples kept between frames) followed by the frame being coded.
    int16_t staging_[kMaxHistory + hl::lbrenc::kFrameSamples]{};
    int history_ = 0;  // 0 while not open
    uint16_t frame_counter_ = 0;
    hl::lbrenc::FrameCoder coder_;
};

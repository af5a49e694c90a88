// LBR coding frame by frame for the streaming classes and write/read: an encoder that takes
// sound at any rate and gives the bytes of an LBR recording as the tool's encode writes them,
// and a decoder that takes a recording's bytes in any pieces and gives 8000 Hz samples as the
// tool's decode does. Each object is used by one thread at a time; they share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/lbr_format.h"
#include "decoder/lbr_decoder.h"
#include "encoder/lbr_encoder.h"
#include "soundfile/lbr_rate_converter.h"

namespace hl::python {

class LbrStreamEncoder {
public:
    // Throws DataFilesError when the encoder's data files are not found or not usable, and
    // std::invalid_argument when libsoxr refuses the rate.
    LbrStreamEncoder(int rate, int channels, int kbps, int sf_spread);

    // `frames` interleaved frames of `channels` samples. The first call's kind decides how
    // the sound is taken, as the tool decides by a file's: 16-bit samples at 8000 Hz mono as
    // they are, anything else averaged to mono and resampled. Appends the coded bytes to
    // `out` (the header block first). Throws std::logic_error after finish.
    void encode(const int16_t *samples, size_t frames, std::vector<uint8_t> &out);
    void encode(const float *samples, size_t frames, std::vector<uint8_t> &out);
    // Lets out what the resampler holds and codes the last frames, enough of them for the
    // codec's delay to let the last sample out.
    void finish(std::vector<uint8_t> &out);

private:
    void start(bool sixteen_bit);
    void code_whole_frames(std::vector<uint8_t> &out);

    struct EncoderDeleter {
        void operator()(LbrEncoder *e) const { lbr_encoder_destroy(e); }
    };
    std::unique_ptr<LbrEncoder, EncoderDeleter> encoder_;
    int rate_, channels_, kbps_;
    bool started_ = false, native_ = false, finished_ = false;
    soundfile::LbrRateConverter converter_;
    std::vector<int16_t> pcm_;  // converted samples not yet coded
    std::vector<float> floats_;
    size_t samples_ = 0, frames_ = 0;
};

class LbrStreamDecoder {
public:
    LbrStreamDecoder();

    // Appends the samples of the whole frames among the bytes given so far to `pcm`. The
    // first bytes are the recording's header block, in any of its layouts; throws
    // FormatError when they are none. A length byte of 0 is an empty frame.
    void decode(const uint8_t *data, size_t size, std::vector<int16_t> &pcm);
    // At the end of the input: a cut last frame is dropped (and `truncated` says so).
    void flush(std::vector<int16_t> &pcm);
    void reset();

    uint32_t frames() const { return frames_; }
    bool truncated() const { return truncated_; }

private:
    bool take_header(bool at_end);

    struct DecoderDeleter {
        void operator()(LbrDecoder *d) const { lbr_decoder_destroy(d); }
    };
    std::unique_ptr<LbrDecoder, DecoderDeleter> decoder_;
    std::vector<uint8_t> pending_;
    size_t header_left_ = 0;
    bool header_seen_ = false, ended_ = false, truncated_ = false;
    uint32_t frames_ = 0;
};

}  // namespace hl::python

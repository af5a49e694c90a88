#include "python/src/lbr_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/files.h"
#include "python/src/errors.h"

namespace hl::python {

namespace {

constexpr size_t kFrameSamples = LBR_FRAME_SAMPLES;
constexpr size_t kFrameRoom = LBR_MAX_FRAME_BYTES + LBR_TRAILER_BYTES;

std::string encoder_data_dir() {
    const auto data_file = platform::find_data_file("tat32.bin");
    if (!data_file)
        throw DataFilesError(
            "the encoder's data files \"TCP32.BIN\" and \"TAT32.BIN\" were not found "
            "(searched the program's directory, HARBORLARK_DATA_DIR and the installed data directory)");
    return data_file->parent_path().string();
}

enum class LbrHeader { none, refused, accepted };

// Whether the first `size` bytes at `data` start an LBR recording (in any of its layouts) that
// the decoder takes; fills `info` and `tag` when they start one.
LbrHeader probe_lbr_header(const uint8_t *data, size_t size, LbrFileInfo &info, LbrTagBlock &tag) {
    uint8_t block[LBR_HEADER_BYTES] = {};  // a short input reads as zeros, which no layout takes
    std::memcpy(block, data, std::min(size, sizeof block));
    if (!lbr_file_probe(block, sizeof block, &info)) return LbrHeader::none;
    tag = lbr_read_tag_block(info.frames_offset == LBR_TAG_BLOCK_BYTES ? block : block + LBR_TAG_BLOCK_BYTES);
    // The decoder's own rule: format 2 and a frame length.
    return tag.format == LBR_FORMAT_NUMBER && tag.frame_length != 0 ? LbrHeader::accepted : LbrHeader::refused;
}

}  // namespace

LbrStreamEncoder::LbrStreamEncoder(int rate, int channels, int kbps, int sf_spread)
    : rate_(rate), channels_(channels), kbps_(kbps) {
    const std::string data_dir = encoder_data_dir();
    int error = LBRENC_OK;
    encoder_.reset(lbr_encoder_create(kbps, sf_spread, data_dir.c_str(), &error));
    if (!encoder_)
        throw DataFilesError(
            "cannot open the encoder with the data files in " + data_dir + ": " +
            (error == LBRENC_BAD_DATA_PATH ? "the path is not usable" : "the data files are missing or damaged"));
    if (!converter_.open(rate, channels)) throw std::invalid_argument("cannot resample: " + converter_.error());
}

void LbrStreamEncoder::start(bool sixteen_bit) {
    if (finished_) throw std::logic_error("the encoder has finished its stream");
    if (started_) return;
    started_ = true;
    native_ = sixteen_bit && rate_ == soundfile::kLbrRate && channels_ == 1;
}

void LbrStreamEncoder::encode(const int16_t *samples, size_t frames, std::vector<uint8_t> &out) {
    start(true);
    if (native_) {
        pcm_.insert(pcm_.end(), samples, samples + frames);
        samples_ += frames;
    } else {
        // As libsndfile reads 16-bit samples as floats.
        floats_.resize(frames * static_cast<size_t>(channels_));
        for (size_t i = 0; i < floats_.size(); ++i) floats_[i] = static_cast<float>(samples[i]) / 32768.0f;
        encode(floats_.data(), frames, out);
        return;
    }
    code_whole_frames(out);
}

void LbrStreamEncoder::encode(const float *samples, size_t frames, std::vector<uint8_t> &out) {
    start(false);
    if (frames == 0) return;  // an empty piece would end the resampler's input
    const size_t before = pcm_.size();
    if (native_) {
        for (size_t i = 0; i < frames; ++i)
            pcm_.push_back(static_cast<int16_t>(std::clamp(std::lround(samples[i] * 32768.0f), -32768L, 32767L)));
    } else {
        converter_.convert(samples, frames, pcm_);
    }
    samples_ += pcm_.size() - before;
    code_whole_frames(out);
}

void LbrStreamEncoder::finish(std::vector<uint8_t> &out) {
    start(true);
    if (!native_) {
        const size_t before = pcm_.size();
        converter_.convert(nullptr, 0, pcm_);
        samples_ += pcm_.size() - before;
    }
    code_whole_frames(out);
    const size_t total = lbr_encoder_padded_frames(samples_);
    pcm_.resize((total - frames_) * kFrameSamples, 0);
    code_whole_frames(out);
    finished_ = true;
}

void LbrStreamEncoder::code_whole_frames(std::vector<uint8_t> &out) {
    size_t at = 0;
    uint8_t frame[kFrameRoom];
    for (; pcm_.size() - at >= kFrameSamples; at += kFrameSamples) {
        if (frames_ == 0) {
            uint8_t header[LBR_HEADER_BYTES];
            lbr_file_header(header, kbps_);
            out.insert(out.end(), header, header + sizeof header);
        }
        const size_t length = lbr_encoder_encode(encoder_.get(), pcm_.data() + at, 1, frame, kFrameRoom, 0);
        out.insert(out.end(), frame, frame + length);
        ++frames_;
    }
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<long>(at));
}

LbrStreamDecoder::LbrStreamDecoder() : decoder_(lbr_decoder_create()) {
    if (!decoder_) throw std::bad_alloc();
}

void LbrStreamDecoder::reset() {
    lbr_decoder_reset(decoder_.get());
    pending_.clear();
    header_left_ = 0;
    header_seen_ = ended_ = truncated_ = false;
    frames_ = 0;
}

bool LbrStreamDecoder::take_header(bool at_end) {
    if (pending_.size() < LBR_HEADER_BYTES && !at_end) return false;
    LbrFileInfo info;
    LbrTagBlock tag;
    switch (probe_lbr_header(pending_.data(), pending_.size(), info, tag)) {
    case LbrHeader::none: throw FormatError("the stream is not an LBR recording");
    case LbrHeader::refused: throw FormatError("the stream: the LBR decoder refuses its header");
    case LbrHeader::accepted: break;
    }
    header_seen_ = true;
    header_left_ = info.frames_offset;
    return true;
}

void LbrStreamDecoder::decode(const uint8_t *data, size_t size, std::vector<int16_t> &pcm) {
    if (ended_) return;
    pending_.insert(pending_.end(), data, data + size);
    if (!header_seen_ && !take_header(false)) return;
    size_t at = std::min(header_left_, pending_.size());
    header_left_ -= at;
    int16_t samples[LBR_FRAME_SAMPLES];
    while (at < pending_.size()) {
        // A length byte of 0 stands for an empty frame, as the library's exports read it.
        static constexpr uint8_t kEmptyFrame[1] = {1};
        const bool empty = pending_[at] == 0;
        const size_t length = empty ? 1 : pending_[at];
        if (length > pending_.size() - at) break;
        lbr_decoder_decode(decoder_.get(), empty ? kEmptyFrame : pending_.data() + at, length, samples);
        pcm.insert(pcm.end(), samples, samples + LBR_FRAME_SAMPLES);
        at += length;
        ++frames_;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(at));
}

void LbrStreamDecoder::flush(std::vector<int16_t> &pcm) {
    if (!header_seen_ && !pending_.empty() && take_header(true)) decode(nullptr, 0, pcm);
    if (ended_ || pending_.empty() || header_left_ > 0) return;
    // A last frame cut short is dropped, as a file decode drops it.
    truncated_ = true;
    pending_.clear();
    ended_ = true;
}

}  // namespace hl::python

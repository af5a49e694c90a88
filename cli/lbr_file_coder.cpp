#include "cli/lbr_file_coder.h"

#include <cerrno>

#include "cli/messages.h"
#include "platform/files.h"

namespace hl::cli {

namespace {

constexpr std::size_t kFrameSamples = LBR_FRAME_SAMPLES;
constexpr std::size_t kFrameRoom = LBR_MAX_FRAME_BYTES + LBR_TRAILER_BYTES;

}  // namespace

std::optional<std::string> encoder_data_dir(const char *command) {
    auto data_file = hl::platform::find_data_file("tat32.bin");
    if (!data_file) {
        complain(command,
                 "the encoder's data files \"TCP32.BIN\" and \"TAT32.BIN\" were not found "
                 "(searched the program's directory, HARBORLARK_DATA_DIR and the installed data directory)");
        return std::nullopt;
    }
    return data_file->parent_path().string();
}

LbrFileCoder::~LbrFileCoder() { lbr_encoder_destroy(encoder_); }

bool LbrFileCoder::open(const char *command, int kbps, int sf_spread, const std::string &data_dir, Write writer) {
    int error = LBRENC_OK;
    encoder_ = lbr_encoder_create(kbps, sf_spread, data_dir.c_str(), &error);
    if (!encoder_) {
        complain(command, "cannot open the encoder with the data files in %s: %s", data_dir.c_str(),
                 error == LBRENC_BAD_DATA_PATH ? "the path is not usable" : "the data files are missing or damaged");
        return false;
    }
    write_ = std::move(writer);
    uint8_t header[LBR_HEADER_BYTES];
    lbr_file_header(header, kbps);
    write(header, sizeof header);
    return true;
}

void LbrFileCoder::write(const void *data, std::size_t size) {
    if (write_error_ == 0 && !write_(data, size)) write_error_ = errno ? errno : EIO;
    bytes_ += size;
}

void LbrFileCoder::add(std::span<const int16_t> samples) {
    pcm_.insert(pcm_.end(), samples.begin(), samples.end());
    samples_ += samples.size();
    code_whole_frames();
}

void LbrFileCoder::finish() {
    const std::size_t total = lbr_encoder_padded_frames(samples_);
    pcm_.resize(pcm_.size() + (total - frames_) * kFrameSamples - pcm_.size(), 0);
    code_whole_frames();
}

void LbrFileCoder::code_whole_frames() {
    std::size_t at = 0;
    // The frames of each piece of input go out in one write, not one system call per frame.
    coded_.clear();
    for (; write_error_ == 0 && pcm_.size() - at >= kFrameSamples; at += kFrameSamples) {
        const std::size_t used = coded_.size();
        coded_.resize(used + kFrameRoom);
        coded_.resize(used + lbr_encoder_encode(encoder_, pcm_.data() + at, 1, coded_.data() + used, kFrameRoom, 0));
        ++frames_;
    }
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(at));
    if (!coded_.empty()) write(coded_.data(), coded_.size());
}

}  // namespace hl::cli

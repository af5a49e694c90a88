// 8000 Hz mono PCM coded into an LBR recording file laid out as the recorder writes it: the
// 32-byte header block, the frames, and the padding frames that end it. Shared by encode and by
// record, which codes a measured take once at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/lbr_format.h"
#include "encoder/lbr_encoder.h"

namespace hl::cli {

// The folder holding the encoder's data files; nothing after a complaint.
std::optional<std::string> encoder_data_dir(const char *command);

class LbrFileCoder {
public:
    // All of it written, or false (errno set).
    using Write = std::function<bool(const void *data, std::size_t size)>;

    LbrFileCoder() = default;
    ~LbrFileCoder();
    LbrFileCoder(const LbrFileCoder &) = delete;
    LbrFileCoder &operator=(const LbrFileCoder &) = delete;

    // An encoder of its own, so that files can be coded at once; false after a complaint.
    bool open(const char *command, int kbps, int sf_spread, const std::string &data_dir, Write writer);
    // Codes the whole frames that are ready; the rest waits for more.
    void add(std::span<const int16_t> samples);
    // The last frame, padded, and the frames that end the file.
    void finish();

    // 0 while every write succeeded; else the errno of the first that failed.
    int write_error() const { return write_error_; }
    std::size_t frames() const { return frames_; }
    std::size_t bytes() const { return bytes_; }

private:
    void write(const void *data, std::size_t size);
    void code_whole_frames();

    LbrEncoder *encoder_ = nullptr;
    Write write_;
    int write_error_ = 0;
    std::size_t frames_ = 0, bytes_ = 0, samples_ = 0;
    std::vector<int16_t> pcm_;
    std::vector<uint8_t> coded_;
};

}  // namespace hl::cli

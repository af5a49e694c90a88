// Encoding and decoding the benchmark clip through the codec libraries' exports,
// one 384-sample frame per call as the recorder and the players do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hl::bench {

constexpr int kLbrFrame = 384;

// The clip as LBR frames at kbps, back to back; empty when the encoder does not open.
std::vector<uint8_t> lbr_encode(const std::vector<int16_t> &pcm, int kbps);

// Decodes frames into pcm (384 samples a frame); returns the number of frames.
size_t lbr_decode(const std::vector<uint8_t> &frames, int kbps, std::vector<int16_t> &pcm);

}  // namespace hl::bench

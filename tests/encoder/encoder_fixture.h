// Helpers of the encoder tests: the data files of the build tree, test signals and a reader
// of a frame's allocation.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "encoder/qsaelbr.h"
#include "tests/support/bytes.h"

namespace hl::lbrenc::test {

inline std::string data_dir() { return std::string(HL_BUILD_DIR) + "/data/"; }
inline std::string data_path() { return data_dir() + "tat32.bin"; }

inline constexpr int kFrame = 384;

using hl::testing::read_file;

inline std::vector<int16_t> sine(size_t n, double hz, double amplitude, double phase = 0) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * i / 8000 + phase)));
    return s;
}

inline std::vector<int16_t> noise(size_t n, double amplitude, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0, amplitude);
    std::vector<int16_t> s(n);
    for (auto &v : s) v = static_cast<int16_t>(std::clamp(std::lround(d(rng)), -32768L, 32767L));
    return s;
}

inline int band_centre_hz(int band) { return 125 * band + 62; }

// Allocation codes of bands 0..25 read from a frame's first 56 payload bits.
inline std::array<int, 26> allocation_of(const uint8_t *frame) {
    std::array<int, 26> codes{};
    int bit = 8;
    auto take = [&](int n) {
        int v = 0;
        for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((frame[bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    };
    for (int b = 1; b <= 25; ++b) codes[b] = take(b < 7 ? 3 : 2);
    return codes;
}

// Encodes `pcm` frame by frame (one LBRENCODE call each) into separate frames.
inline std::vector<std::vector<uint8_t>> encode_frames(const std::vector<int16_t> &pcm) {
    std::vector<std::vector<uint8_t>> frames;
    uint8_t out[300];
    for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
        uint16_t n = LBRENCODE(pcm.data() + at, out, 1, 0);
        frames.emplace_back(out, out + n);
    }
    return frames;
}

// Opens the encoder on the build tree's data files for the whole of a test.
class OpenEncoder {
public:
    explicit OpenEncoder(int kbps, int sf_spread = 31) {
        result = LBRENCOPEN(static_cast<int16_t>(kbps), static_cast<int16_t>(sf_spread), data_path().c_str());
    }
    ~OpenEncoder() { LBRENCCLOSE(); }
    int16_t result;
};

}  // namespace hl::lbrenc::test

// Fixed-point 256-point real FFT for the psychoacoustic analysis.
#pragma once

#include <array>
#include <cstdint>

namespace hl::lbrenc {

inline constexpr int kFftSize = 256;
inline constexpr int kFftLines = kFftSize / 2;

class RealFft {
public:
    RealFft();

    // re[k], im[k] for k = 0..127 receive 2 X_k / 128, twice the DFT of `in` (|in| < 2^15)
    // scaled down by the halving of each butterfly stage, which keeps products within 32 bits.
    void transform(const int32_t (&in)[kFftSize], int32_t (&re)[kFftLines], int32_t (&im)[kFftLines]) const;

private:
    static constexpr int kHalf = kFftSize / 2;  // the complex FFT that does the work
    // Twiddles (c, s) in Q13, each as the two values that the rotation of the build takes.
    // Those of the butterflies of half-size h are at entries h..2h-1: cos and sin of
    // 2 pi j / 2h, j < h; those of the split pass cos and -sin of 2 pi k / 256.
    std::array<int32_t, kHalf> twiddle_[2];
    std::array<int32_t, kFftLines> split_twiddle_[2];
};

}  // namespace hl::lbrenc

#include "encoder/fft.h"

#include <cmath>
#include <numbers>

#include "encoder/vector_clones.h"

namespace hl::lbrenc {

namespace {

constexpr int kQ = 13;

int32_t q13(double v) { return static_cast<int32_t>(std::lround(v * (1 << kQ))); }

}  // namespace

RealFft::RealFft() {
    cos_[0] = sin_[0] = 0;
    for (int h = 1; h < kHalf; h *= 2) {
        for (int j = 0; j < h; ++j) {
            cos_[h + j] = q13(std::cos(std::numbers::pi * j / h));
            sin_[h + j] = q13(std::sin(std::numbers::pi * j / h));
        }
    }
    for (int k = 0; k < kFftLines; ++k) {
        split_cos_[k] = q13(std::cos(2 * std::numbers::pi * k / kFftSize));
        split_sin_[k] = q13(std::sin(2 * std::numbers::pi * k / kFftSize));
    }
    for (int i = 0; i < kHalf; ++i) {
        int r = 0;
        for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
        bit_reverse_[i] = static_cast<uint8_t>(r);
    }
}

// The even samples form the real part and the odd ones the imaginary part of a 128-point
// complex FFT; one split pass then gives the 256-point spectrum. Every stage halves its
// outputs, so values stay near the input's range.
HL_VECTOR_CLONES void RealFft::transform(const int32_t (&in)[kFftSize], int32_t (&re)[kFftLines], int32_t (&im)[kFftLines]) const {
    int32_t zr[kHalf];
    int32_t zi[kHalf];
    // bit reversal with the first stage (butterflies of half-size 1, twiddle 1)
    for (int n = 0; n < kHalf; n += 2) {
        int a = bit_reverse_[n];
        int b = bit_reverse_[n + 1];
        zr[n] = (in[2 * a] + in[2 * b]) >> 1;
        zi[n] = (in[2 * a + 1] + in[2 * b + 1]) >> 1;
        zr[n + 1] = (in[2 * a] - in[2 * b]) >> 1;
        zi[n + 1] = (in[2 * a + 1] - in[2 * b + 1]) >> 1;
    }
    for (int half = 2; half < kHalf; half *= 2) {
        const int32_t *c = &cos_[half];
        const int32_t *s = &sin_[half];
        for (int start = 0; start < kHalf; start += 2 * half) {
            int32_t *ar = zr + start, *ai = zi + start, *br = zr + start + half, *bi = zi + start + half;
            for (int j = 0; j < half; ++j) {
                // b times e^(-i pi j / half)
                int32_t tr = (br[j] * c[j] + bi[j] * s[j]) >> kQ;
                int32_t ti = (bi[j] * c[j] - br[j] * s[j]) >> kQ;
                br[j] = (ar[j] - tr) >> 1;
                bi[j] = (ai[j] - ti) >> 1;
                ar[j] = (ar[j] + tr) >> 1;
                ai[j] = (ai[j] + ti) >> 1;
            }
        }
    }
    for (int k = 0; k < kFftLines; ++k) {
        int m = (kHalf - k) & (kHalf - 1);
        // Z[k] and conj(Z[128 - k]): their sum is twice the even samples' spectrum, their
        // difference 2i times the odd samples' spectrum.
        int32_t sum_r = zr[k] + zr[m];
        int32_t sum_i = zi[k] - zi[m];
        int32_t dif_r = zr[k] - zr[m];
        int32_t dif_i = zi[k] + zi[m];
        int32_t c = split_cos_[k];
        int32_t s = split_sin_[k];
        re[k] = sum_r + ((dif_i * c - dif_r * s) >> kQ);
        im[k] = sum_i - ((dif_r * c + dif_i * s) >> kQ);
    }
}

}  // namespace hl::lbrenc

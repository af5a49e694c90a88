#include "encoder/fft.h"

#include <cmath>
#include <numbers>

namespace hl::lbrenc {

namespace {

constexpr int kQ = 15;

int32_t q15(double v) { return static_cast<int32_t>(std::lround(v * (1 << kQ))); }

int32_t mul_q15(int32_t a, int32_t c) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * c + (1 << (kQ - 1))) >> kQ);
}

}  // namespace

RealFft::RealFft() {
    for (int k = 0; k < kHalf / 2; ++k) {
        cos_[k] = q15(std::cos(2 * std::numbers::pi * k / kHalf));
        sin_[k] = q15(std::sin(2 * std::numbers::pi * k / kHalf));
    }
    for (int k = 0; k < kFftLines; ++k) {
        split_cos_[k] = q15(std::cos(2 * std::numbers::pi * k / kFftSize));
        split_sin_[k] = q15(std::sin(2 * std::numbers::pi * k / kFftSize));
    }
    for (int i = 0; i < kHalf; ++i) {
        int r = 0;
        for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
        bit_reverse_[i] = static_cast<uint8_t>(r);
    }
}

// The even samples form the real part and the odd ones the imaginary part of a 128-point
// complex FFT; one split pass then gives the 256-point spectrum.
void RealFft::transform(const int32_t (&in)[kFftSize], int32_t (&re)[kFftLines], int32_t (&im)[kFftLines]) const {
    int32_t zr[kHalf];
    int32_t zi[kHalf];
    for (int n = 0; n < kHalf; ++n) {
        zr[bit_reverse_[n]] = in[2 * n];
        zi[bit_reverse_[n]] = in[2 * n + 1];
    }
    for (int size = 2; size <= kHalf; size *= 2) {
        int half = size / 2;
        int step = kHalf / size;
        for (int start = 0; start < kHalf; start += size) {
            for (int j = 0; j < half; ++j) {
                int a = start + j;
                int b = a + half;
                int32_t tr = zr[b];
                int32_t ti = zi[b];
                if (j != 0) {
                    // multiply by e^(-2 pi i j / size)
                    int32_t c = cos_[j * step];
                    int32_t s = sin_[j * step];
                    int32_t r = mul_q15(tr, c) + mul_q15(ti, s);
                    ti = mul_q15(ti, c) - mul_q15(tr, s);
                    tr = r;
                }
                zr[b] = zr[a] - tr;
                zi[b] = zi[a] - ti;
                zr[a] += tr;
                zi[a] += ti;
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
        re[k] = sum_r + mul_q15(dif_i, c) - mul_q15(dif_r, s);
        im[k] = sum_i - mul_q15(dif_r, c) - mul_q15(dif_i, s);
    }
}

}  // namespace hl::lbrenc

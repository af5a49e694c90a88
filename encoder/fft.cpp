#include "encoder/fft.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "encoder/lanes.h"
#include "common/vector_clones.h"

namespace hl::lbrenc {

namespace {

constexpr int kQ = 13;

int32_t q13(double v) { return static_cast<int32_t>(std::lround(v * (1 << kQ))); }

// The 128 points as 16 rows of 8 lanes. The butterflies of one stage are independent, so a
// stage runs row against row; which rows pair depends on the layout.
constexpr int kRowLanes = 8;
using Row = Lanes8;
constexpr int kRows = 128 / kRowLanes;

// b times e^(-i pi j / half) with the twiddle (c, s), then the halved sum and difference.
template <typename V>
[[gnu::always_inline]] inline void butterfly(V &ar, V &ai, V &br, V &bi, V c, V s) {
    V tr = (br * c + bi * s) >> kQ;
    V ti = (bi * c - br * s) >> kQ;
    br = (ar - tr) >> 1;
    bi = (ai - ti) >> 1;
    ar = (ar + tr) >> 1;
    ai = (ai + ti) >> 1;
}

constexpr int reverse3(int v) { return ((v & 1) << 2) | (v & 2) | ((v >> 2) & 1); }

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
}

// The even samples form the real part and the odd ones the imaginary part of a 128-point
// complex FFT (radix 2 on bit-reversed inputs); one split pass then gives the 256-point
// spectrum. Every stage halves its outputs, so values stay near the input's range.
HL_VECTOR_CLONES void RealFft::transform(const int32_t (&in)[kFftSize], int32_t (&re)[kFftLines],
                                         int32_t (&im)[kFftLines]) const {
    // Half-sizes 1..8 pair points that differ in bits 0..3 of their index. With row r = bits
    // 0..3 and lane p = bits 4..6 reversed, they pair whole rows, one twiddle per row, and
    // rows r and r + 1 (r even) start from the eight complex inputs at 8 reverse4(r) and the
    // eight 64 points on.
    // A row is held as register-wide parts, which the butterflies treat alike.
    constexpr int kParts = kRowLanes / kLanes;
    Lanes ar[kRows][kParts], ai[kRows][kParts];
    auto hold = [](Lanes(&parts)[kParts], Row v) { std::memcpy(parts, &v, sizeof v); };
    for (int u = 0; u < kRows / 2; ++u) {
        const int32_t *a = in + 16 * reverse3(u);
        Row a0 = load<Row>(a), a1 = load<Row>(a + kRowLanes), b0 = load<Row>(a + 128),
            b1 = load<Row>(a + 128 + kRowLanes);
        Row a_re = __builtin_shufflevector(a0, a1, 0, 2, 4, 6, 8, 10, 12, 14);
        Row a_im = __builtin_shufflevector(a0, a1, 1, 3, 5, 7, 9, 11, 13, 15);
        Row b_re = __builtin_shufflevector(b0, b1, 0, 2, 4, 6, 8, 10, 12, 14);
        Row b_im = __builtin_shufflevector(b0, b1, 1, 3, 5, 7, 9, 11, 13, 15);
        // the first stage: twiddle 1
        hold(ar[2 * u], (a_re + b_re) >> 1);
        hold(ai[2 * u], (a_im + b_im) >> 1);
        hold(ar[2 * u + 1], (a_re - b_re) >> 1);
        hold(ai[2 * u + 1], (a_im - b_im) >> 1);
    }
    for (int half = 2; half < kRows; half *= 2)
        for (int r0 = 0; r0 < kRows; r0 += 2 * half)
            for (int i = 0; i < half; ++i)
                for (int q = 0; q < kParts; ++q)
                    butterfly(ar[r0 + i][q], ai[r0 + i][q], ar[r0 + i + half][q], ai[r0 + i + half][q],
                              splat(cos_[half + i]), splat(sin_[half + i]));
    // Natural order (row = bits 3..6, lane = bits 0..2) for half-sizes 16..64, whose twiddles
    // run along the points, so these stages and the split pass take lanes of any width. A
    // 129th point repeats the first for the split pass.
    alignas(32) int32_t zr[kHalf + kRowLanes];
    alignas(32) int32_t zi[kHalf + kRowLanes];
    for (int r = 0; r < kRows; ++r)
        for (int p = 0; p < kRowLanes; ++p) {
            zr[r + kRows * reverse3(p)] = ar[r][p / kLanes][p % kLanes];
            zi[r + kRows * reverse3(p)] = ai[r][p / kLanes][p % kLanes];
        }
    for (int half = kRows; half < kHalf; half *= 2)
        for (int n0 = 0; n0 < kHalf; n0 += 2 * half)
            for (int i = 0; i < half; i += kLanes) {
                int n = n0 + i;
                Lanes xr = load(zr + n), xi = load(zi + n), yr = load(zr + n + half), yi = load(zi + n + half);
                butterfly(xr, xi, yr, yi, load(&cos_[half + i]), load(&sin_[half + i]));
                store(zr + n, xr);
                store(zi + n, xi);
                store(zr + n + half, yr);
                store(zi + n + half, yi);
            }
    zr[kHalf] = zr[0];
    zi[kHalf] = zi[0];
    for (int k = 0; k < kFftLines; k += kLanes) {
        // Z[k] and conj(Z[128 - k]): their sum is twice the even samples' spectrum, their
        // difference 2i times the odd samples' spectrum.
        Lanes pr = load(zr + k), pi = load(zi + k);
        Lanes mr = load(zr + kHalf - k - (kLanes - 1)), mi = load(zi + kHalf - k - (kLanes - 1));
        mr = reversed(mr);
        mi = reversed(mi);
        Lanes sum_r = pr + mr, sum_i = pi - mi, dif_r = pr - mr, dif_i = pi + mi;
        Lanes c = load(&split_cos_[k]), s = load(&split_sin_[k]);
        store(re + k, sum_r + ((dif_i * c - dif_r * s) >> kQ));
        store(im + k, sum_i - ((dif_r * c + dif_i * s) >> kQ));
    }
}

}  // namespace hl::lbrenc

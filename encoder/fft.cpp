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

#ifdef HL_LBRENC_SSE2
// A twiddle (c, s) as the 16-bit pairs (c, s) and (-s, c).
void set_twiddle(int32_t &first, int32_t &second, int32_t c, int32_t s) {
    first = (c & 0xFFFF) | (s << 16);
    second = (-s & 0xFFFF) | (c << 16);
}

// t = (b_re c + b_im s, b_im c - b_re s) >> kQ, wrapping to 32 bits. SSE2 has no 32-bit
// product, but it multiplies 16-bit pairs and adds them: b = 2^16 h + l with l the low half
// taken as signed, so each sum is 2^16 (h_re c + h_im s) + (l_re c + l_im s), exactly.
[[gnu::always_inline]] inline void rotate(Lanes b_re, Lanes b_im, Lanes first, Lanes second, Lanes &t_re, Lanes &t_im) {
    const __m128i low_half = _mm_set1_epi32(0xFFFF), rounding = _mm_set1_epi32(0x8000);
    __m128i re = (__m128i)b_re, im = (__m128i)b_im;
    __m128i low = _mm_or_si128(_mm_and_si128(re, low_half), _mm_slli_epi32(im, 16));
    __m128i high = _mm_or_si128(_mm_srli_epi32(_mm_add_epi32(re, rounding), 16),
                                _mm_andnot_si128(low_half, _mm_add_epi32(im, rounding)));
    auto sum = [&](Lanes w) {
        __m128i pairs = (__m128i)w;
        __m128i v = _mm_add_epi32(_mm_slli_epi32(_mm_madd_epi16(high, pairs), 16), _mm_madd_epi16(low, pairs));
        return (Lanes)_mm_srai_epi32(v, kQ);
    };
    t_re = sum(first);
    t_im = sum(second);
}
#else
void set_twiddle(int32_t &first, int32_t &second, int32_t c, int32_t s) {
    first = c;
    second = s;
}

// t = (b_re c + b_im s, b_im c - b_re s) >> kQ
[[gnu::always_inline]] inline void rotate(Lanes b_re, Lanes b_im, Lanes c, Lanes s, Lanes &t_re, Lanes &t_im) {
    t_re = (b_re * c + b_im * s) >> kQ;
    t_im = (b_im * c - b_re * s) >> kQ;
}
#endif

// The halved sum and difference of a and the rotated b, t.
[[gnu::always_inline]] inline void halve(Lanes &ar, Lanes &ai, Lanes &br, Lanes &bi, Lanes tr, Lanes ti) {
    br = (ar - tr) >> 1;
    bi = (ai - ti) >> 1;
    ar = (ar + tr) >> 1;
    ai = (ai + ti) >> 1;
}

constexpr int reverse3(int v) { return ((v & 1) << 2) | (v & 2) | ((v >> 2) & 1); }

}  // namespace

RealFft::RealFft() {
    set_twiddle(twiddle_[0][0], twiddle_[1][0], 0, 0);
    for (int h = 1; h < kHalf; h *= 2)
        for (int j = 0; j < h; ++j)
            set_twiddle(twiddle_[0][h + j], twiddle_[1][h + j], q13(std::cos(std::numbers::pi * j / h)),
                        q13(std::sin(std::numbers::pi * j / h)));
    for (int k = 0; k < kFftLines; ++k)
        set_twiddle(split_twiddle_[0][k], split_twiddle_[1][k], q13(std::cos(2 * std::numbers::pi * k / kFftSize)),
                    -q13(std::sin(2 * std::numbers::pi * k / kFftSize)));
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
                for (int q = 0; q < kParts; ++q) {
                    // b times e^(-i pi i / half). The twiddles 1 and -i (8192 and -8192i in Q13)
                    // rotate exactly by moving b's parts, as the products stay within 32 bits.
                    Lanes &br = ar[r0 + i + half][q], &bi = ai[r0 + i + half][q], tr, ti;
                    if (i == 0) {
                        tr = br;
                        ti = bi;
                    } else if (2 * i == half) {
                        tr = bi;
                        ti = -br;
                    } else {
                        rotate(br, bi, splat(twiddle_[0][half + i]), splat(twiddle_[1][half + i]), tr, ti);
                    }
                    halve(ar[r0 + i][q], ai[r0 + i][q], br, bi, tr, ti);
                }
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
                Lanes tr, ti;
                rotate(yr, yi, load(&twiddle_[0][half + i]), load(&twiddle_[1][half + i]), tr, ti);
                halve(xr, xi, yr, yi, tr, ti);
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
        // (dif_i c - dif_r s, dif_r c + dif_i s) >> kQ, a rotation by (c, -s)
        Lanes t_re, t_im;
        rotate(dif_i, dif_r, load(&split_twiddle_[0][k]), load(&split_twiddle_[1][k]), t_re, t_im);
        store(re + k, sum_r + t_re);
        store(im + k, sum_i - t_im);
    }
}

}  // namespace hl::lbrenc

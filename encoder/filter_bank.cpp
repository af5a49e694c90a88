#include "encoder/filter_bank.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <numbers>

#include "encoder/analysis_window.h"
#include "encoder/lanes.h"
#include "common/vector_clones.h"

namespace hl::lbrenc {

namespace {

// Constants 1 / (2 cos(pi (2k + 1) / (4N))) of the recursive cosine transform in units of
// 2^-20, for N = 16, 8, 4, 2, 1.
constexpr int kDctShift = 20;

struct DctConstants {
    int64_t level[5][16];
    DctConstants() {
        for (int l = 0, n = 16; l < 5; ++l, n /= 2)
            for (int k = 0; k < n; ++k)
                level[l][k] =
                    std::llround(std::ldexp(0.5 / std::cos(std::numbers::pi * (2 * k + 1) / (4 * n)), kDctShift));
    }
};

const DctConstants kDct;

// Slots side by side: the transforms of a frame's slots are independent, so each step of one
// runs on several slots at once; on SSE2 alone two, one register, since GCC moves wider
// vectors through memory.
#ifdef HL_LBRENC_SSE2
constexpr int kSlotLanes = 2;
#else
constexpr int kSlotLanes = 4;
#endif
using SlotLanes = int64_t __attribute__((vector_size(8 * kSlotLanes)));
static_assert(kSlots % kSlotLanes == 0);

// v >> shift, rounding down, for |v| < 2^62: a shift of 64-bit lanes that keeps the sign
// is missing before AVX-512, so the shift runs on v + 2^62, which is never negative.
template <int Shift>
[[gnu::always_inline]] inline SlotLanes shift_down(SlotLanes v) {
    using Unsigned = uint64_t __attribute__((vector_size(sizeof(SlotLanes))));
    constexpr uint64_t kBias = uint64_t{1} << 62;
    return reinterpret_cast<SlotLanes>((reinterpret_cast<Unsigned>(v) + kBias) >> Shift) -
           static_cast<int64_t>(kBias >> Shift);
}

// kSlotLanes values from p, sign-extended to 64 bits.
[[gnu::always_inline]] inline SlotLanes widened(const int32_t *p) {
#ifdef HL_LBRENC_SSE2
    // GCC widens lane by lane through general registers; the sign's lanes interleave in one go.
    static_assert(kSlotLanes == 2);
    __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    return (SlotLanes)_mm_unpacklo_epi32(v, _mm_srai_epi32(v, 31));
#else
    using Inputs = int32_t __attribute__((vector_size(4 * kSlotLanes)));
    Inputs v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, SlotLanes);
#endif
}

// h c for a constant 0 < c < 2^24 (every one of the transform's is), wrapping as h * c does.
[[gnu::always_inline]] inline SlotLanes times_constant(SlotLanes h, int64_t c) {
#ifdef HL_LBRENC_SSE2
    // GCC's 64-bit product takes three 32-bit ones; with c's high half zero, two do: the low
    // halves' full product plus the high half's product moved up.
    __m128i half[sizeof(SlotLanes) / sizeof(__m128i)];
    std::memcpy(half, &h, sizeof h);
    const __m128i constant = _mm_set1_epi64x(c);
    for (__m128i &v : half)
        v = _mm_add_epi64(_mm_mul_epu32(v, constant),
                          _mm_slli_epi64(_mm_mul_epu32(_mm_srli_epi64(v, 32), constant), 32));
    std::memcpy(&h, half, sizeof h);
    return h;
#else
    return h * c;
#endif
}

// X[k] = sum over n of a[n] cos(pi n (2k + 1) / (2N)) by Lee's recursion: the even inputs
// and the sums of neighbouring odd inputs each form a transform of half the size.
template <int N>
[[gnu::always_inline]] inline void cosine_transform(const SlotLanes *a, SlotLanes *x) {
    if constexpr (N == 1) {
        x[0] = a[0];
    } else {
        constexpr int H = N / 2;
        constexpr int level = N == 32 ? 0 : N == 16 ? 1 : N == 8 ? 2 : N == 4 ? 3 : 4;
        SlotLanes even[H], odd[H], g[H], h[H];
        for (int n = 0; n < H; ++n) {
            even[n] = a[2 * n];
            odd[n] = n > 0 ? a[2 * n + 1] + a[2 * n - 1] : a[1];
        }
        cosine_transform<H>(even, g);
        cosine_transform<H>(odd, h);
        for (int k = 0; k < H; ++k) {
            SlotLanes t = shift_down<kDctShift>(times_constant(h[k], kDct.level[level][k]));
            x[k] = g[k] + t;
            x[N - 1 - k] = g[k] - t;
        }
    }
}

// The window in 16 bits, 2^-19 units, reversed so that it runs along the samples in time
// order. A phase's eight products then sum to less than 2^31.
constexpr int kWindowShift = 19;
struct Window {
    int16_t reversed[kAnalysisWindowTaps];
#ifdef HL_LBRENC_SSE2
    // The taps of phases 2p and 2p + 1 side by side, for SSE2's multiply-and-add of pairs.
    alignas(16) int16_t paired[kAnalysisWindowTaps / 128][64][2];
#endif
    Window() {
        constexpr int drop = kAnalysisWindowShift - kWindowShift;
        for (int m = 0; m < kAnalysisWindowTaps; ++m) {
            int32_t k = kAnalysisWindow[kAnalysisWindowTaps - 1 - m];
            int32_t magnitude = (std::abs(k) + (1 << (drop - 1))) >> drop;
            reversed[m] = static_cast<int16_t>(k < 0 ? -magnitude : magnitude);
        }
#ifdef HL_LBRENC_SSE2
        for (int p = 0; p < kAnalysisWindowTaps / 128; ++p)
            for (int q = 0; q < 64; ++q) {
                paired[p][q][0] = reversed[q + 128 * p];
                paired[p][q][1] = reversed[q + 128 * p + 64];
            }
#endif
    }
};
const Window kWindow;

// z[q] = the sum over the eight phases j of window times sample at q + 64 j.
[[gnu::always_inline]] inline void window_sums(const int16_t *__restrict s, int32_t (&z)[64]) {
#ifdef HL_LBRENC_SSE2
    // Two phases per multiply-and-add: the sums wrap alike in any order, so they stay exact.
    for (int q = 0; q < 64; q += 8) {
        __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
        for (int p = 0; p < kAnalysisWindowTaps / 128; ++p) {
            const int16_t *phase = s + q + 128 * p;
            __m128i even = _mm_loadu_si128(reinterpret_cast<const __m128i *>(phase));
            __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i *>(phase + 64));
            const __m128i *w = reinterpret_cast<const __m128i *>(kWindow.paired[p][q]);
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(even, odd), _mm_load_si128(w)));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(even, odd), _mm_load_si128(w + 1)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(z + q), low);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(z + q + 4), high);
    }
#else
    for (int q = 0; q < 64; ++q) z[q] = int32_t{kWindow.reversed[q]} * s[q];
    for (int j = 1; j < 8; ++j)
        for (int q = 0; q < 64; ++q) z[q] += int32_t{kWindow.reversed[q + 64 * j]} * s[q + 64 * j];
#endif
}

// The window sums carry 19 fractional bits; the result needs 12 (the factor 4096).
constexpr int kPostShift = kWindowShift - 12;

}  // namespace

void AnalysisFilterBank::reset() { history_.fill(0); }

// Bounds for any 16-bit input. Each value below is, up to its roundings, a fixed linear form
// of the slot's 512 samples, so its magnitude stays below 32768 times the sum of the form's
// coefficients' magnitudes: window sums z below 2^29.5 and the transform's inputs below 2^30.5
// (both within 32 bits), the transform's values below 2^34.8 and its products with the
// constants below 2^54 (within 64 bits), and the result below 227391788 (2^27.8), which each
// band's own worst-case input reaches.
HL_VECTOR_CLONES void AnalysisFilterBank::analyse(const int16_t *samples, int32_t (&out)[kSlots][kSubbands]) {
    std::copy(samples, samples + kFrameSamples, history_.begin() + kMemory);
    // the transform's inputs, slot by slot along the lanes
    alignas(16) int32_t a[32][kSlots];
    for (int t = 0; t < kSlots; ++t) {
        // the 512 samples of this slot, oldest first: s[511 - i] is the standard's X[i]
        const int16_t *__restrict s = history_.data() + kSubbands * (t + 1);
        int32_t z[64];
        window_sums(s, z);
        // Matrixing cos((2k + 1)(i - 16) pi / 64) over Y[i] = z[63 - i], folded onto a 32-point
        // cosine transform.
        a[0][t] = z[47];
        for (int m = 1; m <= 16; ++m) a[m][t] = z[47 - m] + z[47 + m];
        for (int m = 17; m < 32; ++m) a[m][t] = z[47 - m] - z[m - 17];
    }
    for (int first = 0; first < kSlots; first += kSlotLanes) {
        SlotLanes in[32], x[32];
        for (int m = 0; m < 32; ++m) in[m] = widened(&a[m][first]);
        cosine_transform<32>(in, x);
        // Within 32 bits for any 16-bit input (see the bounds above), so no clamp is needed.
        for (int k = 0; k < kSubbands; ++k) {
            SlotLanes v = shift_down<kPostShift>(x[k] + (int64_t{1} << (kPostShift - 1)));
            for (int l = 0; l < kSlotLanes; ++l) out[first + l][k] = static_cast<int32_t>(v[l]);
        }
    }
    std::copy(history_.end() - kMemory, history_.end(), history_.begin());
}

}  // namespace hl::lbrenc

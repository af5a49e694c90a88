#include "decoder/lbr/synthesis.h"

#include "decoder/lbr/synthesis_window_table.h"
#include "common/vector_clones.h"

#ifndef HL_LBR_WINDOW_32
#include <emmintrin.h>
#endif

#include <cmath>
#include <mutex>
#include <numbers>

namespace hl::lbr {
namespace {

SynthesisTables g_tables{};

// Offset of the constants of a half-size N in SynthesisTables::dct.
constexpr int dct_offset(int half) { return 32 - 2 * half; }

#ifndef HL_LBR_WINDOW_32
// Four of the DCT's constants as the baseline's multiply takes them: c, its odd lanes
// moved to the even ones, and c << 16 for the sign correction.
struct ScaleGroup {
    __m128i c, c_odd, c_shifted;
};

// Groups 0-3 hold the 16-point constants, 4-5 the 8-point ones, 6 the 4-point ones,
// 7 the 2-point pair twice and 8 the 1-point constant in every lane.
ScaleGroup g_scale_groups[9];

// (d c) >> 16 in 32 bits for four lanes, from the baseline's unsigned 32 x 32 -> 64-bit
// multiply of the even lanes. Every constant c is positive and below 2^20, so the
// unsigned product of a negative d is the signed one plus c 2^32, which after the
// shift is c 2^16 too many: taking that off gives the signed result for any d.
[[gnu::always_inline]] inline __m128i scaled(__m128i d, const ScaleGroup &g) {
    const __m128i even_lanes = _mm_set_epi32(0, -1, 0, -1);
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(d, g.c), 16);
    const __m128i odd = _mm_slli_epi64(_mm_mul_epu32(_mm_srli_epi64(d, 32), g.c_odd), 16);
    const __m128i product = _mm_or_si128(_mm_and_si128(even_lanes, even), _mm_andnot_si128(even_lanes, odd));
    return _mm_sub_epi32(product, _mm_and_si128(_mm_srai_epi32(d, 31), g.c_shifted));
}
#endif

// The sums in[i] + in[M - 1 - i] and the scaled differences of Lee's step.
template <int M>
[[gnu::always_inline]] inline void sums_and_diffs(const int32_t *in, const int32_t *c, int32_t *sums, int32_t *diffs) {
    constexpr int N = M / 2;
#ifndef HL_LBR_WINDOW_32
    if constexpr (N % 4 == 0) {
        for (int i = 0; i < N; i += 4) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            const __m128i b =
                _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + M - 4 - i)), 0x1B);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(sums + i), _mm_add_epi32(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(diffs + i),
                             scaled(_mm_sub_epi32(a, b), g_scale_groups[(dct_offset(N) + i) / 4]));
        }
        return;
    }
#endif
    for (int i = 0; i < N; ++i) {
        sums[i] = in[i] + in[M - 1 - i];
        // Arithmetic shift: rounds toward minus infinity.
        diffs[i] = static_cast<int32_t>((int64_t{in[i] - in[M - 1 - i]} * c[i]) >> 16);
    }
}

#ifndef HL_LBR_WINDOW_32
// Lee's 4-point DCT of a and of b side by side, the eight products in two multiplies.
[[gnu::always_inline]] inline void two_dct4(const int32_t *a, const int32_t *b, int32_t *a_out, int32_t *b_out) {
    const __m128i a_in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a));
    const __m128i b_in = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
    // The 4-point step: a0 + a3, a1 + a2 and the scaled a0 - a3, a1 - a2, the same for b.
    const __m128i front = _mm_unpacklo_epi64(a_in, b_in);
    const __m128i back = _mm_shuffle_epi32(_mm_unpackhi_epi64(a_in, b_in), _MM_SHUFFLE(2, 3, 0, 1));
    const __m128i sums = _mm_add_epi32(front, back);
    const __m128i diffs = scaled(_mm_sub_epi32(front, back), g_scale_groups[7]);
    // The 2-point steps of the four pairs, first elements in one vector and second in the other.
    const __m128i low = _mm_unpacklo_epi32(sums, diffs), high = _mm_unpackhi_epi32(sums, diffs);
    const __m128i first = _mm_unpacklo_epi64(low, high), second = _mm_unpackhi_epi64(low, high);
    const __m128i even = _mm_add_epi32(first, second);
    const __m128i odd = scaled(_mm_sub_epi32(first, second), g_scale_groups[8]);
    // Each block's even0, odd0 + odd1, even1, odd1.
    const __m128i lane_1 = _mm_set_epi32(0, 0, -1, 0);
    const __m128i a_pairs = _mm_unpacklo_epi32(even, odd), b_pairs = _mm_unpackhi_epi32(even, odd);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(a_out),
                     _mm_add_epi32(_mm_shuffle_epi32(a_pairs, _MM_SHUFFLE(3, 1, 2, 0)),
                                   _mm_and_si128(_mm_shuffle_epi32(a_pairs, _MM_SHUFFLE(3, 3, 3, 3)), lane_1)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(b_out),
                     _mm_add_epi32(_mm_shuffle_epi32(b_pairs, _MM_SHUFFLE(3, 1, 2, 0)),
                                   _mm_and_si128(_mm_shuffle_epi32(b_pairs, _MM_SHUFFLE(3, 3, 3, 3)), lane_1)));
}
#endif

template <int M>
[[gnu::always_inline]] inline void lee_dct(const int32_t *in, int32_t *out);

// The DCTs of Lee's sums and differences.
template <int N>
[[gnu::always_inline]] inline void dct_halves(const int32_t *sums, const int32_t *diffs, int32_t *even, int32_t *odd) {
#ifndef HL_LBR_WINDOW_32
    if constexpr (N == 4) {
        two_dct4(sums, diffs, even, odd);
        return;
    }
#endif
    lee_dct<N>(sums, even);
    lee_dct<N>(diffs, odd);
}

// Lee's recursion for a DCT of size M: even outputs from the DCT of the sums,
// odd outputs as neighbour sums of the DCT of the scaled differences.
template <int M>
[[gnu::always_inline]] inline void lee_dct(const int32_t *in, int32_t *out) {
    if constexpr (M == 1) {
        out[0] = in[0];
    } else {
        constexpr int N = M / 2;
        int32_t sums[N], diffs[N];
        sums_and_diffs<M>(in, g_tables.dct + dct_offset(N), sums, diffs);
        int32_t even[N], odd[N + 1];
        dct_halves<N>(sums, diffs, even, odd);
#ifndef HL_LBR_WINDOW_32
        if constexpr (N % 4 == 0) {
            // odd[N] = 0 makes the last pair even[N - 1], odd[N - 1] as well.
            odd[N] = 0;
            for (int k = 0; k < N; k += 4) {
                const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i *>(even + k));
                const __m128i o = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(odd + k)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i *>(odd + k + 1)));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k), _mm_unpacklo_epi32(e, o));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k + 4), _mm_unpackhi_epi32(e, o));
            }
            return;
        }
#endif
        for (int k = 0; k < N - 1; ++k) {
            out[2 * k] = even[k];
            out[2 * k + 1] = odd[k] + odd[k + 1];
        }
        out[M - 2] = even[N - 1];
        out[M - 1] = odd[N - 1];
    }
}

#ifdef HL_LBR_WINDOW_32
// 16 window taps over the ring, all 32 output samples at once. Products and
// sums wrap in 32 bits, so they are done unsigned. The sums stay in a local
// array, which nothing else can alias, so the compiler keeps them in vector
// registers across the taps.
[[gnu::always_inline]] inline void window_slot(const int32_t (*__restrict ring)[64], int newest,
                                               const int32_t *__restrict window, uint32_t *__restrict out) {
    uint32_t acc[32] = {};
    for (int j = 0; j < 8; ++j) {
        const int32_t *__restrict even = ring[(newest + 2 * j) & 15];
        const int32_t *__restrict odd = ring[(newest + 2 * j + 1) & 15] + 32;
        const int32_t *__restrict w_even = window + 64 * j;
        const int32_t *__restrict w_odd = window + 64 * j + 32;
        for (int n = 0; n < 32; ++n) {
            acc[n] += static_cast<uint32_t>(even[n]) * static_cast<uint32_t>(w_even[n]) +
                      static_cast<uint32_t>(odd[n]) * static_cast<uint32_t>(w_odd[n]);
        }
    }
    for (int n = 0; n < 32; ++n) out[n] = acc[n];
}
#else
// Eight values v as their signed low 16 bits and the 16 above, v = high 65536 + low
// (mod 2^32); both are within 16 bits, so the packing never saturates.
[[gnu::always_inline]] inline void split_halves(const int32_t *v, __m128i &low, __m128i &high) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + 4));
    const __m128i a_low = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16), b_low = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
    low = _mm_packs_epi32(a_low, b_low);
    high = _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(a, a_low), 16), _mm_srai_epi32(_mm_sub_epi32(b, b_low), 16));
}

// 16 window taps from 16-bit halves: v w = high w 65536 + low w (mod 2^32). The
// multiply-add takes an even and an odd tap at once; its sums wrap modulo 2^32 as
// the whole products do, so the result is the same for any input. The sums' top 20
// bits are the samples, clipped to +-32767: the pack saturates to -32768..32767 and
// the maximum lifts -32768.
[[gnu::always_inline]] inline void window_slot(const int16_t (*__restrict low)[64],
                                               const int16_t (*__restrict high)[64], int newest,
                                               const int16_t (*__restrict window)[64], int16_t *__restrict pcm) {
    const __m128i lowest = _mm_set1_epi16(-32767);
    // Half the outputs at a time, so that the sums stay in the 16 registers.
    for (int half = 0; half < 2; ++half) {
        __m128i low_sum[4], high_sum[4];
        for (int q = 0; q < 4; ++q) low_sum[q] = high_sum[q] = _mm_setzero_si128();
            // Two tap pairs a pass: it spares most of the copies of the sums between passes.
#pragma GCC unroll 2
        for (int j = 0; j < 8; ++j) {
            const int k = (newest + 2 * j) & 15;
            const auto *l = reinterpret_cast<const __m128i *>(low[k]) + 4 * half;
            const auto *h = reinterpret_cast<const __m128i *>(high[k]) + 4 * half;
            const auto *w = reinterpret_cast<const __m128i *>(window[j]) + 4 * half;
            for (int q = 0; q < 4; ++q) {
                const __m128i taps = _mm_load_si128(w + q);
                low_sum[q] = _mm_add_epi32(low_sum[q], _mm_madd_epi16(_mm_load_si128(l + q), taps));
                high_sum[q] = _mm_add_epi32(high_sum[q], _mm_madd_epi16(_mm_load_si128(h + q), taps));
            }
        }
        for (int p = 0; p < 2; ++p) {
            const __m128i a = _mm_srai_epi32(_mm_add_epi32(low_sum[2 * p], _mm_slli_epi32(high_sum[2 * p], 16)), 12);
            const __m128i b =
                _mm_srai_epi32(_mm_add_epi32(low_sum[2 * p + 1], _mm_slli_epi32(high_sum[2 * p + 1], 16)), 12);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pcm) + 2 * half + p,
                             _mm_max_epi16(_mm_packs_epi32(a, b), lowest));
        }
    }
}
#endif

void compute_synthesis_tables() {
    for (int half = 16; half >= 1; half /= 2) {
        for (int k = 0; k < half; ++k) {
            const double angle = std::numbers::pi * (2 * k + 1) / (4.0 * half);
            g_tables.dct[dct_offset(half) + k] = static_cast<int32_t>(std::trunc(0.5 + 32768.0 / std::cos(angle)));
        }
    }
#ifndef HL_LBR_WINDOW_32
    const auto group = [](int32_t c0, int32_t c1, int32_t c2, int32_t c3) {
        const __m128i c = _mm_set_epi32(c3, c2, c1, c0);
        return ScaleGroup{c, _mm_set_epi32(c3, c3, c1, c1), _mm_slli_epi32(c, 16)};
    };
    const int32_t *c = g_tables.dct;
    for (int g = 0; g < 7; ++g) g_scale_groups[g] = group(c[4 * g], c[4 * g + 1], c[4 * g + 2], c[4 * g + 3]);
    g_scale_groups[7] = group(c[28], c[29], c[28], c[29]);
    g_scale_groups[8] = group(c[30], c[30], c[30], c[30]);
#endif
    for (int i = 0; i < 512; ++i) {
        // The coefficients are kept in single precision, as the format's tables are.
        const float d = synthesis_window_coefficient(i);
        g_tables.window[i] = -static_cast<int32_t>(std::lround(static_cast<double>(d) * 4096.0));
    }
    for (int j = 0; j < 8; ++j) {
        for (int n = 0; n < 32; ++n) {
            g_tables.window_pairs[j][2 * n] = static_cast<int16_t>(g_tables.window[64 * j + n]);
            g_tables.window_pairs[j][2 * n + 1] = static_cast<int16_t>(g_tables.window[64 * j + 32 + n]);
        }
    }
}

}  // namespace

void build_synthesis_tables() {
    static std::once_flag built;
    std::call_once(built, compute_synthesis_tables);
}

HL_VECTOR_CLONES
void dct32(const int16_t *subband, int32_t *out) {
    int32_t in[32];
    for (int i = 0; i < 32; ++i) in[i] = subband[i];
    lee_dct<32>(in, out);
}

// Built for each vector width as a whole, so the window and the output's
// clamp run in the same registers as the taps.
HL_VECTOR_CLONES
void SynthesisFilter::run_slot(const int16_t *subband, int16_t *pcm) {
    int32_t x[32];
    dct32(subband, x);

    // The standard's V vector from the 32 DCT values: V[i] = X[16 + i] for
    // i < 16, 0 at 16, then -X[48 - i] and -X[i - 48] by the cosine symmetry.
    newest_ = (newest_ + 15) & 15;
#ifdef HL_LBR_WINDOW_32
    int32_t *v = ring_[newest_];
#else
    int32_t v[64];
#endif
    for (int i = 0; i < 16; ++i) v[i] = x[16 + i];
    v[16] = 0;
    for (int i = 17; i < 48; ++i) v[i] = -x[48 - i];
    for (int i = 48; i < 64; ++i) v[i] = -x[i - 48];
#ifdef HL_LBR_WINDOW_32
    uint32_t acc[32];
    window_slot(ring_, newest_, g_tables.window, acc);
    for (int n = 0; n < 32; ++n) {
        const int32_t sample = static_cast<int32_t>(acc[n]) >> 12;
        pcm[n] = static_cast<int16_t>(sample > 32767 ? 32767 : (sample < -32767 ? -32767 : sample));
    }
#else
    for (int g = 0; g < 4; ++g) {
        __m128i low, high, older_low, older_high;
        split_halves(v + 8 * g, low, high);
        split_halves(v + 32 + 8 * g, older_low, older_high);
        auto *pl = reinterpret_cast<__m128i *>(pairs_low_[newest_]) + 2 * g;
        auto *ph = reinterpret_cast<__m128i *>(pairs_high_[newest_]) + 2 * g;
        auto *ol = reinterpret_cast<__m128i *>(older_low_) + g;
        auto *oh = reinterpret_cast<__m128i *>(older_high_) + g;
        _mm_store_si128(pl, _mm_unpacklo_epi16(low, _mm_load_si128(ol)));
        _mm_store_si128(pl + 1, _mm_unpackhi_epi16(low, _mm_load_si128(ol)));
        _mm_store_si128(ph, _mm_unpacklo_epi16(high, _mm_load_si128(oh)));
        _mm_store_si128(ph + 1, _mm_unpackhi_epi16(high, _mm_load_si128(oh)));
        _mm_store_si128(ol, older_low);
        _mm_store_si128(oh, older_high);
    }
    window_slot(pairs_low_, pairs_high_, newest_, g_tables.window_pairs, pcm);
#endif
}

}  // namespace hl::lbr

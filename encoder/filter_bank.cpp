#include "encoder/filter_bank.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "encoder/analysis_window.h"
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

// X[k] = sum over n of a[n] cos(pi n (2k + 1) / (2N)) by Lee's recursion: the even inputs
// and the sums of neighbouring odd inputs each form a transform of half the size.
template <int N>
[[gnu::always_inline]] inline void cosine_transform(const int64_t *a, int64_t *x) {
    if constexpr (N == 1) {
        x[0] = a[0];
    } else {
        constexpr int H = N / 2;
        constexpr int level = N == 32 ? 0 : N == 16 ? 1 : N == 8 ? 2 : N == 4 ? 3 : 4;
        int64_t even[H], odd[H], g[H], h[H];
        for (int n = 0; n < H; ++n) {
            even[n] = a[2 * n];
            odd[n] = a[2 * n + 1] + (n > 0 ? a[2 * n - 1] : 0);
        }
        cosine_transform<H>(even, g);
        cosine_transform<H>(odd, h);
        for (int k = 0; k < H; ++k) {
            int64_t t = (h[k] * kDct.level[level][k]) >> kDctShift;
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
    Window() {
        constexpr int drop = kAnalysisWindowShift - kWindowShift;
        for (int m = 0; m < kAnalysisWindowTaps; ++m) {
            int32_t k = kAnalysisWindow[kAnalysisWindowTaps - 1 - m];
            int32_t magnitude = (std::abs(k) + (1 << (drop - 1))) >> drop;
            reversed[m] = static_cast<int16_t>(k < 0 ? -magnitude : magnitude);
        }
    }
};
const Window kWindow;

// The window sums carry 19 fractional bits; the result needs 12 (the factor 4096).
constexpr int kPostShift = kWindowShift - 12;

}  // namespace

void AnalysisFilterBank::reset() { history_.fill(0); }

HL_VECTOR_CLONES void AnalysisFilterBank::analyse(const int16_t *samples, int32_t (&out)[kSlots][kSubbands]) {
    std::copy(samples, samples + kFrameSamples, history_.begin() + kMemory);
    for (int t = 0; t < kSlots; ++t) {
        // the 512 samples of this slot, oldest first: s[511 - i] is the standard's X[i]
        const int16_t *s = history_.data() + kSubbands * (t + 1);
        int32_t z[64] = {};
        for (int j = 0; j < 8; ++j)
            for (int q = 0; q < 64; ++q) z[q] += int32_t{kWindow.reversed[q + 64 * j]} * s[q + 64 * j];
        // Matrixing cos((2k + 1)(i - 16) pi / 64) over Y[i] = z[63 - i], folded onto a 32-point
        // cosine transform.
        auto y = [&z](int i) { return int64_t{z[63 - i]}; };
        int64_t a[32];
        a[0] = y(16);
        for (int m = 1; m <= 16; ++m) a[m] = y(16 + m) + y(16 - m);
        for (int m = 17; m < 32; ++m) a[m] = y(16 + m) - y(80 - m);
        int64_t x[32];
        cosine_transform<32>(a, x);
        for (int k = 0; k < kSubbands; ++k) {
            int64_t v = (x[k] + (int64_t{1} << (kPostShift - 1))) >> kPostShift;
            out[t][k] = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX));
        }
    }
    std::copy(history_.end() - kMemory, history_.end(), history_.begin());
}

}  // namespace hl::lbrenc

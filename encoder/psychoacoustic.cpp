#include "encoder/psychoacoustic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <numeric>
#include <vector>

#include "common/byte_order.h"
#include "common/vector_clones.h"
#include "encoder/lanes.h"

namespace hl::lbrenc {

namespace {

// Half a 384-sample frame, so the analyses of successive frames are evenly spaced in time, which
// the linear prediction from the two previous ones relies on.
constexpr int kAnalysisStep = 192;
constexpr int kLines = 128;
constexpr double kStepsPerDb = 14.222222;   // steps of 0.0703125 dB
constexpr int32_t kNoiseSnrSteps = 78;      // 5.5 dB
constexpr int32_t kNoiseSnrScaled = 80099;  // 5.5 dB in steps, times 1024
constexpr int32_t kMaxSnrSteps = 511;       // below 36 dB
constexpr uint32_t kSaturated = 0xFFFFFFFFu;
constexpr int32_t kRatioSteps = 256;  // resolution of the small/large component ratio

// Tables that depend on nothing but arithmetic, built once when the library loads.
struct FixedTables {
    // Q8, from 0 at the ends to 256 in the middle.
    int32_t hann[kFftSize];
    // Q10 tonality for an unpredictability of (i + 0.5) / 512. It reaches 0 at i = 255, so larger
    // indices need no entries.
    int32_t tonality[256];
    // Q13 power factor for an SNR of i steps, taken at the middle of the step.
    int32_t attenuation[kMaxSnrSteps + 1];
    int32_t log_mantissa[128];
    // cos | sin << 16 of 2 pi i / 256, both in Q14
    int32_t cos_sin[256];
    // For ratios t = j / 256 of the smaller to the larger component: the magnitude correction
    // (sqrt(1 + t^2) - 1) / t in Q15 | atan(t) in 256ths of a turn << 16.
    int32_t correction_angle[kRatioSteps + 1];

    FixedTables() {
        using std::numbers::pi;
        for (int n = 0; n < kFftSize; ++n)
            hann[n] = static_cast<int32_t>(std::lround(128 * (1 - std::cos(2 * pi * (n + 0.5) / 256))));
        for (int i = 0; i < 256; ++i) {
            double t = std::clamp(-0.299 - 0.43 * std::log((i + 0.5) / 512), 0.0, 1.0);
            tonality[i] = static_cast<int32_t>(std::lround(1024 * t));
        }
        for (int i = 0; i <= kMaxSnrSteps; ++i)
            attenuation[i] = static_cast<int32_t>(std::lround(8192 * std::pow(10.0, -(i + 0.5) * 0.0703125 / 10)));
        for (int m = 128; m < 256; ++m)
            log_mantissa[m - 128] = static_cast<int32_t>(std::floor(1000 * std::log10(m / 256.0)));
        for (int i = 0; i < 256; ++i) {
            auto c = static_cast<int32_t>(std::lround(16384 * std::cos(2 * pi * i / 256)));
            auto s = static_cast<int32_t>(std::lround(16384 * std::sin(2 * pi * i / 256)));
            // The mask keeps the sign bits of a negative cosine out of the sine's half.
            cos_sin[i] = static_cast<int32_t>(static_cast<uint32_t>(c & 0xFFFF) | (static_cast<uint32_t>(s) << 16));
        }
        for (int j = 0; j <= kRatioSteps; ++j) {
            double t = static_cast<double>(j) / kRatioSteps;
            int32_t correction = j == 0 ? 0 : static_cast<int32_t>(std::lround(32768 * (std::sqrt(1 + t * t) - 1) / t));
            auto angle = static_cast<int32_t>(std::lround(std::atan(t) * 256 / (2 * pi)));
            // The correction is at most 13573 (at t = 1), so it never reaches the angle's bits;
            // the angle runs from 0 to 32, an eighth of a turn.
            correction_angle[j] = correction | (angle << 16);
        }
    }
};

// Initialised at run time, so static initialisers in other source files must not call code that
// reads it: they may run earlier.
const FixedTables kTables;

uint16_t read16(std::span<const uint8_t> bytes, size_t at) { return hl_read_le16(bytes.data() + at); }

float read_float(std::span<const uint8_t> bytes, size_t at) {
    return std::bit_cast<float>(hl_read_le32(bytes.data() + at));
}

int32_t to_steps(double db) { return static_cast<int32_t>(std::lround(db * kStepsPerDb)); }

uint32_t saturate32(uint64_t v) { return v > kSaturated ? kSaturated : static_cast<uint32_t>(v); }

int16_t saturate16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// About 1000 log10(v), from the position of the top bit and the eight bits below and including it.
// 9633 stands for 2^32, and each leading zero takes off 301. For v = 16 there are 27 zeros and top
// is 128, giving 9633 - 8127 - 302 = 1204. v must not be 0, which has no top bit; the callers here
// test for that first.
int32_t log1000(uint64_t v) {
    int32_t base = 9633;
    if (v > kSaturated) {
        // Dividing by 16 is made up for by 1204 more in the base. A sum of four 32-bit values then
        // fits 32 bits without saturating.
        v >>= 4;
        base = 10837;
        if (v > kSaturated) v = kSaturated;
    }
    auto v32 = static_cast<uint32_t>(v);
    int zeros = std::countl_zero(v32);
    uint32_t top = (v32 << zeros) >> 24;
    return base - 301 * zeros + kTables.log_mantissa[top - 128];
}

bool MeasureTables::build(std::span<const uint8_t> partition_file, std::span<const uint8_t> threshold_file) {
    partitions_ = 0;
    if (partition_file.size() != kPartitionFileSize || threshold_file.size() != kThresholdFileSize) return false;

    int declared = read16(partition_file, 0);
    if (declared < 1 || declared > kMaxPartitions) return false;
    std::array<double, kMaxPartitions> bark{};
    int count = 0;
    int next_line = 0;
    for (int p = 0; p < declared; ++p) {
        auto first = static_cast<int16_t>(read16(partition_file, 4 + 4 * p));
        auto last = static_cast<int16_t>(read16(partition_file, 6 + 4 * p));
        if (first > kLines) break;
        last = std::min<int16_t>(last, kLines);
        if (first != next_line || last < first) return false;
        double z = read_float(partition_file, 244 + 4 * p);
        double minimum = read_float(partition_file, 484 + 4 * p);
        double tonal = read_float(partition_file, 724 + 4 * p);
        if (!std::isfinite(z) || !std::isfinite(minimum) || !std::isfinite(tonal)) return false;
        if (std::fabs(minimum) > 1000 || std::fabs(tonal) > 1000) return false;
        int width = last - first + 1;
        width_[count] = static_cast<uint8_t>(std::min(last, static_cast<int16_t>(kLines - 1)) - first + 1);
        single_line_[count] = width == 1;
        inverse_width_[count] = static_cast<int32_t>(std::lround(8192.0 / width));
        // Clamped so that the required SNR stays within the attenuation table.
        minimum_snr_[count] = std::clamp(to_steps(minimum), 0, kMaxSnrSteps);
        tonal_snr_[count] = std::clamp(to_steps(tonal - 5.5), -kNoiseSnrSteps, kMaxSnrSteps - kNoiseSnrSteps);
        bark[count] = z;
        for (int k = first; k <= std::min<int>(last, kLines - 1); ++k) line_partition_[k] = count;
        ++count;
        next_line = last + 1;
    }
    if (count == 0 || next_line < kLines) return false;

    // Spreading: one row per masked partition j, one column per masking partition i; each row
    // normalised to 4096, and its run of non-zero weights counted as packed.
    std::vector<double> row(count);
    int stored = 0;
    for (auto &diagonal : spread_diagonal_) diagonal.fill(0);
    spread_low_ = 0;
    spread_high_ = -1;
    for (int j = 0; j < count; ++j) {
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            double d = 1.05 * (bark[j] - bark[i]);
            double e = d - 0.5;
            double x = (e > 0 && e < 2) ? 8 * e * (e - 2) : 0.0;
            double f = d + 0.474;
            double y = 15.811389 + 7.5 * f - 17.5 * std::sqrt(1 + f * f);
            row[i] = y >= -100 ? std::pow(10.0, (x + y) / 10) : 0.0;
            sum += row[i];
        }
        if (!(sum > 0) || !std::isfinite(sum)) return false;
        int lo = -1, hi = -1;
        for (int i = 0; i < count; ++i) {
            row[i] = std::round(row[i] / sum * 4096);
            if (row[i] != 0) {
                if (lo < 0) lo = i;
                hi = i;
            }
        }
        int run = lo < 0 ? 0 : hi - lo + 1;
        if (stored + run + 2 * (j + 1) > kMaxSpreadWeights) return false;
        stored += run;
        for (int i = 0; i < count; ++i) spread_diagonal_[i - j + kDiagonalOffset][j] = row[i];
        if (run > 0) {
            spread_low_ = std::min(spread_low_, lo - j);
            spread_high_ = std::max(spread_high_, hi - j);
        }
    }

    std::array<double, 512> quiet{};
    for (size_t k = 0; k < quiet.size(); ++k) {
        quiet[k] = read_float(threshold_file, 4 * k);
        if (!std::isfinite(quiet[k]) || quiet[k] < 0) return false;
    }
    for (int k = 0; k < kFftLines; ++k)
        quiet_threshold_[k] = static_cast<uint32_t>(std::min(quiet[k] * 16, 4294967295.0));
    for (int b = 0; b < kMeasuredBands; ++b) {
        const double *entries = &quiet[16 * static_cast<size_t>(b)];
        double v = b < 12 ? 16 * *std::min_element(entries, entries + 16) : std::accumulate(entries, entries + 16, 0.0);
        // A zero entry has no logarithm; below one energy unit it cannot matter anyway.
        double level = v > 0 ? 1000 * std::log10(v) : -20000.0;
        fallback_threshold_[b] = static_cast<int16_t>(std::clamp(std::trunc(level), -20000.0, 20000.0));
    }
    partitions_ = count;
    return true;
}

void PsychoacousticMeasure::use(std::shared_ptr<const MeasureTables> tables) {
    tables_ = std::move(tables);
    reset();
}

// All three history slots are cleared, so it does not matter where current_ stands.
void PsychoacousticMeasure::reset() {
    for (auto &m : magnitude_) m.fill(0);
    for (auto &p : phase_) p.fill(0);
}

// The earlier analysis must run first, since each one becomes history for the next. The smaller
// result wins, so a band is judged by its more demanding half.
void PsychoacousticMeasure::measure(const int16_t *samples, int16_t (&out)[kBands]) {
    int16_t second[kBands];
    analyse(samples, out);
    analyse(samples + kAnalysisStep, second);
    for (int b = 0; b < kMeasuredBands; ++b) out[b] = std::min(out[b], second[b]);
    for (int b = kMeasuredBands; b < kBands; ++b) out[b] = kNoEnergy;
}

HL_VECTOR_CLONES void PsychoacousticMeasure::line_spectrum(const int16_t *samples) {
    int32_t windowed[kFftSize];
    for (int n = 0; n < kFftSize; ++n) windowed[n] = (samples[n] * kTables.hann[n]) >> 8;
    int32_t re[kFftLines];
    int32_t im[kFftLines];
    fft_.transform(windowed, re, im);

    int32_t *magnitude = magnitude_[current_].data();
    int32_t *phase = phase_[current_].data();
    const int32_t *magnitude1 = magnitude_[(current_ + 2) % 3].data();
    const int32_t *magnitude2 = magnitude_[(current_ + 1) % 3].data();
    const int32_t *phase1 = phase_[(current_ + 2) % 3].data();
    const int32_t *phase2 = phase_[(current_ + 1) % 3].data();
    static_assert(kAnalysedLines % kLanes == 0 && kFftLines % kLanes == 0);
    for (int k = 0; k < kFftLines; k += kLanes) {
        Lanes r{}, angle{}, energy{};
        if (k < kAnalysedLines) {
            // the FFT's 2 X_k / 128 to |X_k| / 1024
            Lanes x = (load(re + k) + 8) >> 4;
            Lanes y = (load(im + k) + 8) >> 4;
            Lanes ax = abs(x);
            Lanes ay = abs(y);
            Lanes y_larger = less(ax, ay);
            Lanes hi = select(y_larger, ay, ax);
            Lanes lo = select(y_larger, ax, ay);
            // lo / hi in 256ths, rounded; an empty line (hi = 0) comes out as ratio 0 and
            // then as magnitude 0 and phase 0.
            Lanes ratio = divide(lo * kRatioSteps + (hi >> 1), hi);
            Lanes entry = lookup(kTables.correction_angle, ratio);
            r = hi + ((lo * (entry & 0xFFFF) + 16384) >> 15);
            angle = entry >> 16;
            angle = select(y_larger, 64 - angle, angle);
            angle = select(negative(x), 128 - angle, angle);
            angle = select(negative(y), 256 - angle, angle) & 255;
            // Coarser magnitudes for the large energies, as a table of squares up to 1023 would.
            Lanes coarse = select(less(r, splat(1024)), r, select(less(r, splat(8192)), (r + 4) & ~7, (r + 32) & ~63));
            energy = coarse * coarse;
        }
        store(magnitude + k, r);
        store(phase + k, angle);
        store(energy_.data() + k, energy);

        // Unpredictability: distance of each line from its linear prediction out of the two
        // previous analyses, relative to the magnitudes involved.
        Lanes predicted = 2 * load(magnitude1 + k) - load(magnitude2 + k);
        Lanes predicted_angle = (2 * load(phase1 + k) - load(phase2 + k)) & 255;
        Lanes own = lookup(kTables.cos_sin, angle);
        Lanes guess = lookup(kTables.cos_sin, predicted_angle);
        Lanes dx = ((r * ((own << 16) >> 16)) >> 14) - ((predicted * ((guess << 16) >> 16)) >> 14);
        Lanes dy = ((r * (own >> 16)) >> 14) - ((predicted * (guess >> 16)) >> 14);
        Lanes adx = abs(dx);
        Lanes ady = abs(dy);
        Lanes x_larger = less(ady, adx);
        Lanes distance = select(x_larger, adx, ady) + ((3 * select(x_larger, ady, adx)) >> 3);
        Lanes denominator = r + abs(predicted);
        Lanes ratio = divide(distance * 1024 + (denominator >> 1), denominator);
        Lanes c = select(less(distance, denominator), ratio, splat(1024));
        // (energy c + 512) >> 10 in two parts, since energy c may need more than 32 bits
        store(weighted_.data() + k, (energy >> 10) * c + (((energy & 1023) * c + 512) >> 10));
    }
    current_ = (current_ + 1) % 3;
}

void PsychoacousticMeasure::partition_energies() {
    const MeasureTables &t = *tables_;
    // One pass along the lines. A partition that starts at line 128 has no analysed lines
    // and sums to zero.
    int k = 0;
    for (int p = 0; p < t.partitions_; ++p) {
        uint64_t e = 0;
        uint64_t c = 0;
        for (const int end = k + t.width_[p]; k < end; ++k) {
            e += energy_[k];
            c += weighted_[k];
        }
        uint32_t eb = saturate32(e);
        uint32_t cb = saturate32(c);
        eb_[p + kDiagonalOffset] = static_cast<double>(int64_t{eb});
        cb_[p + kDiagonalOffset] = static_cast<double>(int64_t{cb});
    }
}

HL_VECTOR_CLONES void PsychoacousticMeasure::line_thresholds() {
    const MeasureTables &t = *tables_;
    // Weights of at most 4096 that add up to about 4096, times energies below 2^32: every
    // product and sum is an integer below 2^45, exact in double precision.
#ifdef HL_LBRENC_SSE2
    constexpr int kWide = 2;  // one register: GCC keeps sums of wider vectors in memory here
#else
    constexpr int kWide = 4;
#endif
    using Wide = double __attribute__((vector_size(8 * kWide)));
    auto wide = [](const double *p) {
        Wide v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    constexpr int kStep = 8, kParts = kStep / kWide;
    double e_sum[kSpreadRows], c_sum[kSpreadRows];
    for (int j0 = 0; j0 < t.partitions_; j0 += kStep) {
        Wide e[kParts]{}, c[kParts]{};
        for (int d = t.spread_low_; d <= t.spread_high_; ++d) {
            const int at = j0 + d + kDiagonalOffset;
            const double *w = &t.spread_diagonal_[d + kDiagonalOffset][j0];
            Wide weight[kParts];
            for (int p = 0; p < kParts; ++p) weight[p] = wide(w + kWide * p);
            for (int p = 0; p < kParts; ++p) e[p] += weight[p] * wide(&eb_[at + kWide * p]);
            for (int p = 0; p < kParts; ++p) c[p] += weight[p] * wide(&cb_[at + kWide * p]);
        }
        for (int p = 0; p < kParts; ++p) {
            std::memcpy(e_sum + j0 + kWide * p, &e[p], sizeof e[p]);
            std::memcpy(c_sum + j0 + kWide * p, &c[p], sizeof c[p]);
        }
    }
    for (int j = 0; j < t.partitions_; ++j) {
        // through int64_t, whose conversion is one instruction
        uint64_t ecb = (static_cast<uint64_t>(static_cast<int64_t>(e_sum[j])) + 2048) >> 12;
        uint64_t ctb = (static_cast<uint64_t>(static_cast<int64_t>(c_sum[j])) + 2048) >> 12;
        int32_t tonality_index = ecb == 0 ? 160 : ctb >= ecb ? 512 : static_cast<int32_t>((512 * ctb + ecb / 2) / ecb);
        int32_t snr;
        if (tonality_index >= 256) {
            snr = std::max(t.minimum_snr_[j], kNoiseSnrSteps);
        } else {
            snr = (kTables.tonality[tonality_index] * t.tonal_snr_[j] + kNoiseSnrScaled) / 1024;
            snr = std::max(snr, t.minimum_snr_[j]);
        }
        uint64_t product = ecb * static_cast<uint64_t>(kTables.attenuation[snr]);
        uint32_t nb = product >= (uint64_t{1} << 41) ? kSaturated : static_cast<uint32_t>(product >> 9);
        partition_threshold_[j] =
            t.single_line_[j] ? nb
                              : static_cast<uint32_t>((static_cast<uint64_t>(nb) * t.inverse_width_[j] + 4096) >> 13);
    }
    using Unsigned = uint32_t __attribute__((vector_size(4 * kLanes)));
    static_assert(kBandLines % kLanes == 0);
    const auto *threshold = reinterpret_cast<const int32_t *>(partition_threshold_.data());
    for (int k = 0; k < kBandLines; k += kLanes) {
        auto spread = reinterpret_cast<Unsigned>(lookup(threshold, load(&t.line_partition_[k])));
        auto quiet = reinterpret_cast<Unsigned>(load(&t.quiet_threshold_[k]));
        store(&line_threshold_[k], reinterpret_cast<Lanes>(spread > quiet ? spread : quiet));
    }
}

// The three steps must run in this order, each reading what the one before stored. Bands then take
// four lines each.
void PsychoacousticMeasure::analyse(const int16_t *samples, int16_t (&out)[kBands]) {
    const MeasureTables &t = *tables_;
    line_spectrum(samples);
    partition_energies();
    line_thresholds();
    for (int b = 0; b < kMeasuredBands; ++b) {
        const uint32_t *thr = &line_threshold_[4 * b];
        const uint32_t *e = &energy_[4 * b];
        uint64_t energy = uint64_t{e[0]} + e[1] + e[2] + e[3];
        // Leaves before log1000, which cannot take 0.
        if (energy == 0) {
            out[b] = kNoEnergy;
            continue;
        }
        int32_t threshold;
        if (b < 12) {
            uint32_t smallest = std::min(std::min(thr[0], thr[1]), std::min(thr[2], thr[3]));
            // Below band 12 the smallest line threshold speaks for the whole band, with its factor
            // 16 left in.
            threshold = smallest == 0 ? t.fallback_threshold_[b] : log1000(smallest);
        } else {
            uint64_t sum = uint64_t{thr[0]} + thr[1] + thr[2] + thr[3];
            // 1204 is log1000(16), which removes the fixed-point factor from the summed
            // thresholds.
            threshold = sum == 0 ? t.fallback_threshold_[b] : log1000(sum) - 1204;
        }
        out[b] = saturate16(threshold - log1000(energy));
    }
}

}  // namespace hl::lbrenc

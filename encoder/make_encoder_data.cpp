// make_encoder_data: writes the LBR encoder's two data files, "TCP32.BIN" and "TAT32.BIN",
// into the directory given as its only argument. Run at build time; the output is installed
// with the libraries.
//
// The analysis grid is a 256-point FFT at 8000 Hz: line k lies at k x 31.25 Hz, four lines per
// 125 Hz subband, lines 0..127 analysed.
//
// "TCP32.BIN" (964 bytes, little-endian): partition count P, a zero word, 60 pairs of signed
// 16-bit first/last lines, then three columns of 60 single-precision values. Unused entries
// are zero.
//   - Lines: partitions about a third of a critical band wide, laid from line 0 upward. Each
//     takes the number of lines (at least one) whose span, measured from the lower edge of
//     its first line to the upper edge of its last, comes nearest to the target width in Bark.
//     A line at the bottom is about 0.31 Bark wide, so the partitions there are single lines.
//     The last partition ends at line 127. The target starts at 1/3 Bark and grows in steps of
//     0.01 Bark until the encoder's packed spreading table fits (at most 1024 entries, see
//     spreading_fits) and P <= 60.
//   - Bark: Zwicker and Terhardt's formula z(f) = 13 atan(0.00076 f) + 3.5 atan((f / 7500)^2),
//     taken at the partition's centre frequency.
//   - Minimum SNR: the stepped minimum of psychoacoustic model 2 of ISO/IEC 11172-3: 24.5 dB up
//     to 2 Bark, 20 dB up to 5 Bark, 18 dB up to 6 Bark, 12 dB up to 7 Bark, 6 dB up to 12
//     Bark and 3 dB above.
//   - Tonal SNR: model 2's tone-masking-noise value max(15.5 + z, 24.5) dB.
// "TAT32.BIN" (2048 bytes): 512 single-precision values, the threshold in quiet of line k
// (k = 0..511, at k x 31.25 Hz; line 0 taken at 15.625 Hz) by Terhardt's formula
//   Tq(f) = 3.64 (f/kHz)^-0.8 - 6.5 exp(-0.6 (f/kHz - 3.3)^2) + 0.001 (f/kHz)^4 dB SPL,
// as a power in the encoder's line-energy units, calibrated so that a full-scale sine lies at
// 96 dB SPL: the peak line of a full-scale sine (Hann window, 256 points) has energy 2^22, so
// the entry is 2^22 x 10^((Tq - 96) / 10).
//   The encoder reads these entries in two ways:
//   - The absolute threshold of FFT line k (k = 0..127) is entry k, so the file is laid out
//     on the FFT's line grid. This reading runs for every line of every analysis and decides
//     the masking threshold, so the grid is chosen for it.
//   - A band's fallback threshold, used only when all four line thresholds of the band are
//     zero (quiet-threshold entries times 16 truncate to 0 near 3 kHz, and the partition
//     threshold is 0 in near silence), reads entries 16b..16b+15 of band b, the file's
//     sixteen entries per subband. On this grid those are lines 16b..16b+15, four times the
//     band's frequency, on another part of the curve. Reading the band's own lines
//     4b..4b+3 instead would change frames the encoder's digest tests pin at every rate, so
//     the fallback keeps this reading.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/byte_order.h"

namespace {

constexpr int kLines = 128;
constexpr int kMaxPartitions = 60;
constexpr double kLineHz = 31.25;
constexpr double kFullScaleLineEnergy = 4194304.0;  // 2^22
constexpr double kFullScaleSpl = 96.0;

double bark(double hz) { return 13.0 * std::atan(0.00076 * hz) + 3.5 * std::atan((hz / 7500.0) * (hz / 7500.0)); }

double quiet_threshold_db(double hz) {
    double khz = hz / 1000.0;
    return 3.64 * std::pow(khz, -0.8) - 6.5 * std::exp(-0.6 * (khz - 3.3) * (khz - 3.3)) + 0.001 * std::pow(khz, 4.0);
}

double minimum_snr_db(double z) {
    if (z <= 2.0) return 24.5;
    if (z <= 5.0) return 20.0;
    if (z <= 6.0) return 18.0;
    if (z <= 7.0) return 12.0;
    if (z <= 12.0) return 6.0;
    return 3.0;
}

struct Partition {
    int first;
    int last;
    float bark;
};

std::vector<Partition> make_partitions(double target_bark) {
    std::vector<Partition> parts;
    int first = 0;
    while (first < kLines) {
        double lower = bark((first - 0.5) * kLineHz);
        int best = first;
        double best_error = 1e9;
        for (int last = first; last < kLines; ++last) {
            double error = std::fabs(bark((last + 0.5) * kLineHz) - lower - target_bark);
            if (error >= best_error) break;
            best_error = error;
            best = last;
        }
        double centre = (first + best) * 0.5 * kLineHz;
        parts.push_back({first, best, static_cast<float>(bark(centre))});
        first = best + 1;
    }
    return parts;
}

// The encoder normalises each row of the spreading function to 4096 and stores the run of
// non-zero weights of each row plus two words per row; the total must stay within 1024.
bool spreading_fits(const std::vector<Partition> &parts) {
    size_t stored = 0;
    for (const Partition &masked : parts) {
        std::vector<double> row;
        double sum = 0;
        for (const Partition &masker : parts) {
            double d = 1.05 * (static_cast<double>(masked.bark) - masker.bark);
            double e = d - 0.5;
            double x = (e > 0 && e < 2) ? 8.0 * e * (e - 2.0) : 0.0;
            double f = d + 0.474;
            double y = 15.811389 + 7.5 * f - 17.5 * std::sqrt(1.0 + f * f);
            double v = y >= -100.0 ? std::pow(10.0, (x + y) / 10.0) : 0.0;
            row.push_back(v);
            sum += v;
        }
        int lo = -1, hi = -1;
        for (size_t i = 0; i < row.size(); ++i) {
            if (std::lround(row[i] / sum * 4096.0) != 0) {
                if (lo < 0) lo = static_cast<int>(i);
                hi = static_cast<int>(i);
            }
        }
        stored += 2 + (lo < 0 ? 0 : hi - lo + 1);
    }
    return stored <= 1024;
}

void put16(std::vector<uint8_t> &out, size_t at, uint16_t v) { hl_write_le16(out.data() + at, v); }

void put_float(std::vector<uint8_t> &out, size_t at, float v) {
    hl_write_le32(out.data() + at, std::bit_cast<uint32_t>(v));
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::vector<uint8_t> partition_file(const std::vector<Partition> &parts) {
    std::vector<uint8_t> out(964, 0);
    put16(out, 0, static_cast<uint16_t>(parts.size()));
    for (size_t p = 0; p < parts.size(); ++p) {
        put16(out, 4 + 4 * p, static_cast<uint16_t>(parts[p].first));
        put16(out, 6 + 4 * p, static_cast<uint16_t>(parts[p].last));
        double z = parts[p].bark;
        put_float(out, 244 + 4 * p, parts[p].bark);
        put_float(out, 484 + 4 * p, static_cast<float>(minimum_snr_db(z)));
        put_float(out, 724 + 4 * p, static_cast<float>(std::max(15.5 + z, 24.5)));
    }
    return out;
}

std::vector<uint8_t> threshold_file() {
    std::vector<uint8_t> out(2048, 0);
    for (int k = 0; k < 512; ++k) {
        double hz = k == 0 ? kLineHz / 2 : k * kLineHz;
        double power = kFullScaleLineEnergy * std::pow(10.0, (quiet_threshold_db(hz) - kFullScaleSpl) / 10.0);
        put_float(out, 4 * static_cast<size_t>(k), static_cast<float>(power));
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    std::vector<Partition> parts;
    for (double target = 1.0 / 3.0; target < 1.0; target += 0.01) {
        parts = make_partitions(target);
        if (parts.size() <= kMaxPartitions && spreading_fits(parts)) break;
        parts.clear();
    }
    if (parts.empty()) {
        std::fprintf(stderr, "no partition table fits the encoder's limits\n");
        return 1;
    }
    std::string dir = argv[1];
    if (!write_file(dir + "/TCP32.BIN", partition_file(parts)) || !write_file(dir + "/TAT32.BIN", threshold_file())) {
        std::fprintf(stderr, "cannot write the data files into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

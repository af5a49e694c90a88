// The psychoacoustic measure: per subband, the masking threshold minus the signal energy, in
// hundredths of a decibel, after psychoacoustic model 2 adapted to 8000 Hz and a 256-point FFT.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "encoder/fft.h"

namespace hl::lbrenc {

inline constexpr int kBands = 32;
inline constexpr int kMeasuredBands = 26;
inline constexpr int16_t kNoEnergy = 9999;
// Samples one measure reads from its start position: two analyses 192 samples apart.
inline constexpr int kMeasureSpan = 192 + kFftSize;

inline constexpr size_t kPartitionFileSize = 964;
inline constexpr size_t kThresholdFileSize = 2048;

// The measure's tables built from the contents of "TCP32.BIN" and "TAT32.BIN". Read-only once
// built, so any number of measures in any threads may share one.
class MeasureTables {
public:
    // False when a file has the wrong size, holds values that make no table (partitions that
    // do not tile lines 0..127, more than 60 of them, values that are not finite) or the packed
    // spreading does not fit; the tables are then unusable.
    bool build(std::span<const uint8_t> partition_file, std::span<const uint8_t> threshold_file);

private:
    friend class PsychoacousticMeasure;
    static constexpr int kMaxPartitions = 60;
    static constexpr int kMaxSpreadWeights = 1024;
    static constexpr int kSpreadRows = 64;  // kMaxPartitions rows and padding to whole lanes
    // Column i of row j lies on diagonal i - j, stored at i - j + kDiagonalOffset.
    static constexpr int kDiagonalOffset = kMaxPartitions - 1;

    int partitions_ = 0;
    std::array<uint8_t, kMaxPartitions> width_{};  // lines of the partition below line 128
    // Of width 1 as declared (last lines lowered to 128): a partition of lines 127..128 has
    // one analysed line but spreads its threshold over two.
    std::array<bool, kMaxPartitions> single_line_{};
    std::array<int32_t, kMaxPartitions> inverse_width_{};  // 8192 / width
    std::array<int32_t, kMaxPartitions> tonal_snr_{};      // steps of 0.0703125 dB, less 5.5 dB
    std::array<int32_t, kMaxPartitions> minimum_snr_{};
    std::array<int32_t, kFftLines> line_partition_{};
    // The spreading by diagonals, each along the rows, so that eight rows sum at once; the
    // diagonals from spread_low_ to spread_high_ hold every non-zero weight.
    int spread_low_ = 0;
    int spread_high_ = -1;
    std::array<std::array<double, kSpreadRows>, 2 * kMaxPartitions - 1> spread_diagonal_{};
    std::array<uint32_t, kFftLines> quiet_threshold_{};
    std::array<int16_t, kMeasuredBands> fallback_threshold_{};
};

class PsychoacousticMeasure {
public:
    // Measures with `tables` (built, and kept alive as long as the measure uses them) from a
    // history of silence.
    void use(std::shared_ptr<const MeasureTables> tables);

    // Forgets the spectra of earlier analyses.
    void reset();

    // Measures the kMeasureSpan samples from `samples`; bands 26..31 of `out` are 9999.
    // Only after `use`.
    void measure(const int16_t *samples, int16_t (&out)[kBands]);

private:
    static constexpr int kMaxPartitions = MeasureTables::kMaxPartitions;
    static constexpr int kSpreadRows = MeasureTables::kSpreadRows;
    static constexpr int kDiagonalOffset = MeasureTables::kDiagonalOffset;
    static constexpr int kAnalysedLines = 120;  // lines 120..127 keep no magnitude
    static constexpr int kBandLines = 4 * kMeasuredBands;

    void analyse(const int16_t *samples, int16_t (&out)[kBands]);
    void line_spectrum(const int16_t *samples);
    void partition_energies();
    void line_thresholds();

    std::shared_ptr<const MeasureTables> tables_;

    // Spectra of the current and the two previous analyses, in turn: `current_` is the one
    // being written, the one before it the previous analysis.
    std::array<std::array<int32_t, kFftLines>, 3> magnitude_{};
    std::array<std::array<int32_t, kFftLines>, 3> phase_{};  // 256ths of a turn
    int current_ = 0;

    // Work of one analysis.
    std::array<uint32_t, kFftLines> energy_{};
    std::array<uint32_t, kFftLines> weighted_{};  // energy times unpredictability
    // Partition energies and weighted energies (saturated at 2^32 - 1), partition p at
    // p + kDiagonalOffset, with zeros around them for every diagonal of the padded rows.
    static constexpr int kEnergiesSize = kDiagonalOffset + kSpreadRows + kMaxPartitions - 1;
    std::array<double, kEnergiesSize> eb_{}, cb_{};
    std::array<uint32_t, kMaxPartitions> partition_threshold_{};  // per line of the partition
    std::array<uint32_t, kBandLines> line_threshold_{};

    RealFft fft_;
};

// 1000 log10(v) for v > 0, from a leading-zero count and a 128-entry table.
int32_t log1000(uint64_t v);

}  // namespace hl::lbrenc

// Where the encoder's data files live and how they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "encoder/psychoacoustic.h"

namespace hl::lbrenc {

inline constexpr char kPartitionFileName[] = "TCP32.BIN";
inline constexpr char kThresholdFileName[] = "TAT32.BIN";
// The whole file, if it exists and holds exactly `size` bytes.
std::optional<std::vector<uint8_t>> read_exact(const std::string &path, size_t size);

// The measure's tables from the two data files in `directory` (ending in a separator); null
// when a file is missing, short or inconsistent. The files are read on every call, but tables
// are built once per distinct content and shared (read-only) by every caller, in any thread.
std::shared_ptr<const MeasureTables> load_measure_tables(const std::string &directory);

}  // namespace hl::lbrenc

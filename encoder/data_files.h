// Where the encoder's data files live and how they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hl::lbrenc {

inline constexpr char kPartitionFileName[] = "TCP32.BIN";
inline constexpr char kThresholdFileName[] = "TAT32.BIN";
inline constexpr size_t kMaxDataPathLength = 127;

// The directory part of `data_path`, up to and including its last '/' or '\\'; nothing for a
// null path, one of 128 characters or more, or one without a directory part.
std::optional<std::string> data_directory(const char *data_path);

// The whole file, if it exists and holds exactly `size` bytes.
std::optional<std::vector<uint8_t>> read_exact(const std::string &path, size_t size);

}  // namespace hl::lbrenc

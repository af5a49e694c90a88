#include "encoder/data_files.h"

#include <cstring>
#include <fstream>

namespace hl::lbrenc {

std::optional<std::string> data_directory(const char *data_path) {
    if (data_path == nullptr) return std::nullopt;
    size_t length = strnlen(data_path, kMaxDataPathLength + 1);
    if (length > kMaxDataPathLength) return std::nullopt;
    std::string path(data_path, length);
    size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos) return std::nullopt;
    return path.substr(0, separator + 1);
}

std::optional<std::vector<uint8_t>> read_exact(const std::string &path, size_t size) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes(size + 1);
    file.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<size_t>(file.gcount()) != size) return std::nullopt;
    bytes.resize(size);
    return bytes;
}

}  // namespace hl::lbrenc

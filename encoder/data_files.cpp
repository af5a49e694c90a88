#include "encoder/data_files.h"

#include <fstream>
#include <map>
#include <mutex>

namespace hl::lbrenc {

namespace {

struct TableCache {
    std::mutex mutex;
    // Keyed by the two files' contents, so a directory whose files change gets new tables.
    std::map<std::string, std::shared_ptr<const MeasureTables>> built;
};

TableCache &table_cache() {
    static TableCache cache;
    return cache;
}

}  // namespace

std::optional<std::vector<uint8_t>> read_exact(const std::string &path, size_t size) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // The spare byte exposes an overlong file: gcount then gives size + 1 and fails the test just
    // as a short count does.
    std::vector<uint8_t> bytes(size + 1);
    file.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<size_t>(file.gcount()) != size) return std::nullopt;
    bytes.resize(size);
    return bytes;
}

std::shared_ptr<const MeasureTables> load_measure_tables(const std::string &directory) {
    auto partitions = read_exact(directory + kPartitionFileName, kPartitionFileSize);
    if (!partitions) return nullptr;
    auto thresholds = read_exact(directory + kThresholdFileName, kThresholdFileSize);
    if (!thresholds) return nullptr;
    std::string key(partitions->begin(), partitions->end());
    key.append(thresholds->begin(), thresholds->end());

    TableCache &cache = table_cache();
    std::lock_guard lock(cache.mutex);
    auto found = cache.built.find(key);
    if (found != cache.built.end()) return found->second;
    auto tables = std::make_shared<MeasureTables>();
    // Built under the lock, so threads bringing equal contents do not build twice; a failed build
    // is not cached.
    if (!tables->build(*partitions, *thresholds)) return nullptr;
    cache.built.emplace(std::move(key), tables);
    return tables;
}

}  // namespace hl::lbrenc

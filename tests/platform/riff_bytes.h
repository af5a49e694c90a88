// Building RIFF images byte by byte for the multimedia file tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

inline void append(bytes &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }

inline void append32(bytes &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk with its header, its data and the pad byte of an odd size.
inline bytes chunk(const std::string &id, const bytes &data) {
    bytes out;
    append(out, id);
    append32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
    return out;
}

inline bytes riff(const std::string &form, const std::vector<bytes> &chunks) {
    bytes data;
    append(data, form);
    for (const auto &c : chunks) data.insert(data.end(), c.begin(), c.end());
    return chunk("RIFF", data);
}

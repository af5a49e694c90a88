// Little-endian fields and file contents for tests that build their inputs byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace hl::testing {

using Bytes = std::vector<uint8_t>;

inline void append_text(Bytes &out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Low byte first: 0x1234 is appended as 34 12.
inline void append_le16(Bytes &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void append_le32(Bytes &out, uint32_t v) {
    append_le16(out, static_cast<uint16_t>(v));
    append_le16(out, static_cast<uint16_t>(v >> 16));
}

// Overwrites two bytes already in the buffer and never grows it; at() throws std::out_of_range
// when either position lies past the end.
inline void put_le16(Bytes &b, size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

inline void put_le32(Bytes &b, size_t at, uint32_t v) {
    put_le16(b, at, static_cast<uint16_t>(v));
    put_le16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// The shift binds tighter than the or, so bytes 34 12 give 0x34 | 0x1200 = 0x1234.
inline uint16_t read_le16(const Bytes &b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }

inline uint32_t read_le32(const Bytes &b, size_t at) {
    // The high half is widened before the shift; as a promoted signed int, 0x8000 << 16 would not
    // fit.
    return read_le16(b, at) | static_cast<uint32_t>(read_le16(b, at + 2)) << 16;
}

inline void write_file(const std::string &path, const Bytes &bytes) {
    // The temporary stream closes at the end of this statement, so a caller can read the file back
    // at once.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces are the end-of-stream iterator; a file that cannot be opened gives an empty
    // vector.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace hl::testing

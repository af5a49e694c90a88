// Small WAV and LBR files for the media tests, built in memory and written to a
// temporary directory.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace hl::media::test {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32(Bytes &out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

inline void put_text(Bytes &out, const char *text) { out.insert(out.end(), text, text + std::strlen(text)); }

// PCM samples counting up, so that order and completeness show in what is played.
inline Bytes ramp(size_t size) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return data;
}

inline Bytes wav_file(const Bytes &data, uint32_t rate = 8000, uint16_t channels = 1, uint16_t bits = 16,
                      uint16_t tag = 1) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    Bytes out;
    put_text(out, "RIFF");
    put32(out, static_cast<uint32_t>(36 + data.size()));
    put_text(out, "WAVEfmt ");
    put32(out, 16);
    put16(out, tag);
    put16(out, channels);
    put32(out, rate);
    put32(out, rate * align);
    put16(out, align);
    put16(out, bits);
    put_text(out, "data");
    put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The 32-byte header block and `frames` frames of frame_length bytes each.
inline Bytes lbr_file(size_t frames, uint8_t frame_length = 54) {
    Bytes out(16, 0);
    out[0] = 0x20;
    put_text(out, "QUOR");
    put16(out, 2);
    put16(out, 1);
    put32(out, 8000);
    put16(out, frame_length);
    put16(out, 0);
    for (size_t i = 0; i < frames; ++i) {
        out.push_back(frame_length);
        for (int j = 1; j < frame_length; ++j) out.push_back(static_cast<uint8_t>(i * 31 + j));
    }
    return out;
}

inline std::string write_file(const std::string &name, const Bytes &bytes) {
    const auto dir = std::filesystem::temp_directory_path() / ("hlmedia-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

}  // namespace hl::media::test

// MSB-first reader over one LBR frame's payload.
#pragma once

#include <cstdint>
#include <cstring>

namespace hl::lbr {

// The allocation of a frame can ask for more bits than its length byte
// covers; the reader sees zero bits past the payload, so it never touches
// memory beyond the frame and valid frames decode the same.
class BitReader {
public:
    // The most payload bits any allocation can demand (61 + 25 * 5 for the
    // side information, four granules of six 18-bit and nineteen 9-bit codes).
    static constexpr int kMaxFrameBits = 61 + 25 * 5 + 4 * (6 * 18 + 19 * 9);

    // payload: the bytes after the length byte; size: how many of them there are.
    BitReader(const uint8_t *payload, int size) {
        const int kept = size < kPayloadBytes ? size : kPayloadBytes;
        std::memcpy(bytes_, payload, static_cast<size_t>(kept));
        std::memset(bytes_ + kept, 0, sizeof bytes_ - static_cast<size_t>(kept));
    }

    // Reads n bits (1..32) as an unsigned big-endian number.
    uint32_t read(int n) {
        const uint32_t value = peek(n);
        position_ += n;
        return value;
    }

    // The next n bits (1..32) without consuming them.
    uint32_t peek(int n) const {
        uint64_t word;
        std::memcpy(&word, bytes_ + (position_ >> 3), sizeof word);
        word = __builtin_bswap64(word) << (position_ & 7);
        return static_cast<uint32_t>(word >> (64 - n));
    }

    void skip(int n) { position_ += n; }

private:
    static constexpr int kPayloadBytes = (kMaxFrameBits + 7) / 8;
    // Room for the last 8-byte load at the final position.
    uint8_t bytes_[kPayloadBytes + 8];
    int position_ = 0;
};

}  // namespace hl::lbr

// Most-significant-bit-first writer into a byte buffer of fixed size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hl::lbrenc {

class BitWriter {
public:
    BitWriter(uint8_t *bytes, size_t capacity) : bytes_(bytes), capacity_(capacity) {}

    // Appends the low `count` bits of `value` (count <= 24). Bits beyond the capacity are
    // dropped; callers size the buffer for the largest frame.
    void put(uint32_t value, int count) {
        pending_ = (pending_ << count) | (value & ((1u << count) - 1));
        pending_bits_ += count;
        while (pending_bits_ >= 8) {
            pending_bits_ -= 8;
            store(static_cast<uint8_t>(pending_ >> pending_bits_));
        }
    }

    // Pads with zero bits to a byte boundary; returns the bytes written.
    size_t finish() {
        if (pending_bits_ > 0) put(0, 8 - pending_bits_);
        return written_;
    }

private:
    void store(uint8_t byte) {
        if (written_ < capacity_) bytes_[written_] = byte;
        ++written_;
    }

    uint8_t *bytes_;
    size_t capacity_;
    size_t written_ = 0;
    uint64_t pending_ = 0;
    int pending_bits_ = 0;
};

}  // namespace hl::lbrenc
